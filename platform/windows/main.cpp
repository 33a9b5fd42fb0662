// The process entry on Windows: hands control to the program's WinMain as the system's start-up
// code would, after one thing a windowed program otherwise lacks: its standard output and error
// reach the console it was started from. Built into the executable only.
// Implements: main (MinGW's start-up code calls it with __argc/__argv already split).
// - A stream the parent already gave the program (a file, a pipe: `tamvisk.exe 2> log.txt`, or
//   Wine's terminal) is kept as it is.
// - Otherwise, started from a console (cmd, PowerShell), the program attaches to that console and
//   writes there; the prompt may already be back, as with any windowed program.
// - Started from Explorer or a shortcut there is no console: the lines go nowhere.
#include "platform/win32/win32.h"

#include <cstdio>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show_command);

namespace {

bool handle_open(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void reach_parent_console() {
    const bool error_open = handle_open(STD_ERROR_HANDLE), output_open = handle_open(STD_OUTPUT_HANDLE);
    if (error_open && output_open) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!error_open && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (!output_open) std::freopen("CONOUT$", "w", stdout);
}

// The command line after the program's own name, as Windows hands it to WinMain.
LPSTR command_tail() {
    LPSTR text = GetCommandLineA();
    bool quoted = false;
    for (; *text != '\0' && (quoted || (*text != ' ' && *text != '\t')); ++text)
        if (*text == '"') quoted = !quoted;
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

int show_command() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

int main() {
    reach_parent_console();
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_tail(), show_command());
}
