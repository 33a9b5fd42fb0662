// Sleeping until a tick of GetTickCount's clock, on Windows (see platform/sleep_until.h).
// Implements: sleep_until_tick, as Sleep for the milliseconds left, again until the tick is read.
// The system timer's period is set to 1 ms for the process (timeBeginPeriod, winmm) on the first
// call, so that a sleep ends within about a millisecond of its end rather than at the next
// 15.6 ms step of the default period.
// Approximations: the deadline is as fine as GetTickCount's own steps on the machine.
#include "platform/sleep_until.h"

#include <mmsystem.h>

#include <cstdint>

void sleep_until_tick(DWORD tick) {
    static const bool fine_period = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine_period;
    for (;;) {
        const auto ahead = static_cast<std::int32_t>(tick - GetTickCount());
        if (ahead <= 0) return;
        Sleep(static_cast<DWORD>(ahead));
    }
}
