// The frame pacer. Depends on the 32-bit tick count only.
#include "app/frame_pacer.h"

FramePacer frame_pacer = {};
DWORD (*FramePacer::read_ticks)() = GetTickCount;

void FramePacer::wait(double rate) {
    ms_per_second = 1000.0;
    start_ms = read_ticks();
    // The time waited is measured as a 32-bit difference, so a wait across the tick count's
    // wrap (every 49.7 days) still ends on time instead of waiting for the count to catch up.
    const DWORD start = static_cast<DWORD>(start_ms);
    while (static_cast<double>(static_cast<DWORD>(read_ticks() - start)) < ms_per_second / rate) {
    }
    start_ms = 0;
}
