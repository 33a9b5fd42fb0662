// The frame pacer: the busy wait after every presented frame, the show's only timing.
// Depends on GetTickCount (platform/win32), which tests may replace through `read_ticks`.
#pragma once

#include "platform/win32/win32.h"

struct FramePacer {
    double start_ms;       // tick count when the current wait began; 0 between waits
    double ms_per_second;  // 1000, stored anew by every wait

    // Spins, without sleeping or yielding, until 1000 / rate milliseconds of tick count have
    // passed since the call.
    void wait(double rate);

    // The tick source: GetTickCount in the program.
    static DWORD (*read_ticks)();
};

extern FramePacer frame_pacer;
