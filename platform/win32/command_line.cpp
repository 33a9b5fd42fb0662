// The process's command line, as WinMain and the C runtime of the program's home platform see it.
// Implements: __argc, __argv, and the lpCmdLine string that main() hands WinMain.
// Approximations:
// - Linux hands over the arguments already split, so __argv is exactly what the shell passed;
//   lpCmdLine is rebuilt from them with the quoting that splits back into the same arguments
//   (quotes around an argument with a blank or a quote, backslashes doubled before a quote).
// - The arguments are bytes in the file system's encoding (UTF-8 on today's systems), not a
//   code page.
#include "platform/win32/win32_internal.h"

#include <cstring>
#include <string>

int __argc = 0;
char** __argv = nullptr;

namespace {

std::string command_line;

void append_quoted(std::string& line, const char* argument) {
    if (*argument && !std::strpbrk(argument, " \t\n\v\"")) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char* c = argument; *c; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        line.append(*c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += *c;
    }
    line.append(backslashes * 2, '\\');  // the closing quote follows them
    line += '"';
}

}  // namespace

char* record_command_line(int argc, char** argv) {
    __argc = argc;
    __argv = argv;
    command_line.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        append_quoted(command_line, argv[i]);
    }
    return command_line.data();
}

bool command_line_asks_only_for_text(int argc, char** argv) {
    bool windowed = false, fullscreen = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) break;
        if (argument[0] != '-' || argument[1] == '\0') continue;
        if (std::strcmp(argument, "--windowed") == 0) windowed = true;
        else if (std::strcmp(argument, "--fullscreen") == 0) fullscreen = true;
        else return true;
    }
    // Both screens asked for: a usage error, answered with text.
    return windowed && fullscreen;
}
