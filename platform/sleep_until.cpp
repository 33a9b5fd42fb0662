// Sleeping until a tick of GetTickCount's clock, over clock_nanosleep (see sleep_until.h).
// Depends on the C library's monotonic clock only.
#include "platform/sleep_until.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

void sleep_until_tick(DWORD tick) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // GetTickCount is this clock's whole milliseconds, truncated; the same arithmetic here makes
    // the tick read on waking the one asked for.
    const std::int64_t now_ms = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const auto ahead = static_cast<std::int32_t>(tick - static_cast<DWORD>(now_ms));
    if (ahead <= 0) return;
    const std::int64_t deadline_ms = now_ms + ahead;
    timespec deadline = {};
    deadline.tv_sec = static_cast<time_t>(deadline_ms / 1000);
    deadline.tv_nsec = static_cast<long>(deadline_ms % 1000) * 1000000;
    // An absolute deadline: a sleep cut short by a signal simply goes back to sleep until the
    // same moment, so no time is lost or added.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
