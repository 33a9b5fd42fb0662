// The process entry: hands control to the program's WinMain as Windows would, and sees that the
// process then ends. Built into the executable only (tests and benchmarks bring their own main);
// needs win32.h and the POSIX alarm. It sets none of the C library's allocator settings: a fixed
// mapping threshold also fixed the heap's trim threshold at its small default, so the memory the
// GL driver frees at the end of every frame was handed back to the system and taken again by the
// next one (a third of the show's frame time, for 3 MiB less at the peak).
// Once WinMain has returned, the program has released what it made; only the libraries' own exit
// handlers are left (SDL closes the display, and Mesa ends its renderer's threads with it). Should
// one of them never come back, the process still ends, with the program's status, a few seconds
// later and with a line on standard error: a user never waits on a program that has finished.
// Before anything else, standard input, output and error are made to exist (a launcher may have
// closed them) and a write to a closed pipe or terminal is an error rather than the end.
#include "platform/win32/win32.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

bool start_video();                       // system.cpp
extern Win32Module executable_module;     // system.cpp: the module handle WinMain is given
char* record_command_line(int argc, char** argv);                // command_line.cpp
bool command_line_asks_only_for_text(int argc, char** argv);     // command_line.cpp

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show_command);

namespace {

const unsigned exit_handler_seconds = 5;
volatile std::sig_atomic_t exit_status = 0;

void end_without_exit_handlers(int) {
    static const char line[] =
        "tamvisk: exit: the libraries' exit handlers did not finish within 5 s; ending without them\n";
    const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(exit_status);
}

// Arms the deadline for the exit handlers that run once main returns `status`.
int leave(int status) {
    exit_status = status;
    std::signal(SIGALRM, end_without_exit_handlers);
    alarm(exit_handler_seconds);
    return status;
}

// Descriptors 0, 1 and 2 that were closed are opened on /dev/null, as shells and daemons do.
// Left closed, the next descriptor opened (the session bus, the display) would take the number,
// and the first line meant for standard error would be written into that connection.
void keep_standard_descriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1) continue;
        const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open takes the lowest free number: this one, as the lower ones are open by now.
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
    // A reader that went away (a closed terminal, a pipe's end) makes a write fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    keep_standard_descriptors();
    // Without a display neither a dialog nor a window can appear: start_video has said so in
    // one line, and the program ends before it starts anything.
    // --help, --version and a mistyped option are answered with text alone, display or not.
    char* command_line = record_command_line(argc, argv);
    if (!command_line_asks_only_for_text(argc, argv) && !start_video()) return leave(1);
    return leave(WinMain(&executable_module, nullptr, command_line, SW_SHOWDEFAULT));
}
