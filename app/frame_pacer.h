// The frame pacer: the wait after every presented frame, the show's only timing. It sleeps until
// the tick that ends the wait, so the show's speed stays its frame rate while the processor rests.
// Depends on GetTickCount (platform/win32) and sleep_until_tick (platform/sleep_until.h), which
// tests may replace through `read_ticks` and `sleep_until`.
#pragma once

#include "platform/win32/win32.h"

struct FramePacer {
    double start_ms;       // tick count when the current wait began; 0 between waits
    double ms_per_second;  // 1000, stored anew by every wait

    // Returns at the first tick at least 1000 / rate milliseconds of tick count after the call,
    // the moment a busy wait reading the tick count would end, having slept until then.
    void wait(double rate);

    // The tick source: GetTickCount in the program.
    static DWORD (*read_ticks)();
    // Sleeps until the tick source reads the given tick: sleep_until_tick in the program.
    static void (*sleep_until)(DWORD tick);
};

extern FramePacer frame_pacer;
