// A long job's progress line and its interruption.
// Implements: watch_for_interrupt, interrupted, show_progress.
#include "platform/video/video.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

void note_interrupt(int) {
    interrupt_seen = 1;
}

}  // namespace

void watch_for_interrupt() {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool interrupted() {
    return interrupt_seen != 0;
}

void show_progress(const char* line, bool last) {
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    if (terminal) {
        // Back to the line's start, the line, and whatever a longer one left cleared.
        std::fprintf(stderr, "\rtamvisk: %s\033[K%s", line, last ? "\n" : "");
    } else if (last) {
        std::fprintf(stderr, "tamvisk: %s\n", line);
    }
    std::fflush(stderr);
}
