// The frame pacer. Depends on the 32-bit tick count and the sleep until a tick only.
#include "app/frame_pacer.h"

#include "platform/sleep_until.h"

#include <cmath>

FramePacer frame_pacer = {};
DWORD (*FramePacer::read_ticks)() = GetTickCount;
void (*FramePacer::sleep_until)(DWORD) = sleep_until_tick;

void FramePacer::wait(double rate) {
    ms_per_second = 1000.0;
    start_ms = read_ticks();
    // The time waited is measured as a 32-bit difference, so a wait across the tick count's
    // wrap (every 49.7 days) still ends on time instead of waiting for the count to catch up.
    const DWORD start = static_cast<DWORD>(start_ms);
    const double length = ms_per_second / rate;
    // Ticks are whole milliseconds: the first one that completes the length ends the wait.
    const DWORD end = start + static_cast<DWORD>(std::ceil(length));
    // Checked on waking, so a sleep that ends early (or a tick source that moves in coarse
    // steps) still ends the wait where reading the ticks in a loop would.
    do {
        sleep_until(end);
    } while (static_cast<double>(static_cast<DWORD>(read_ticks() - start)) < length);
    start_ms = 0;
}
