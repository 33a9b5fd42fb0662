// The frame pacer against a scripted tick source: how long a wait lasts, measured in the ticks it
// read, including waits across the wrap of the 32-bit tick count.
#include <gtest/gtest.h>

#include "app/frame_pacer.h"

namespace {

DWORD fake_now = 0;
DWORD fake_step = 1;  // how far the tick count moves between two readings
int readings = 0;

DWORD fake_ticks() {
    const DWORD now = fake_now;
    fake_now += fake_step;
    ++readings;
    return now;
}

TEST(FramePacer, WaitsTenMillisecondsOfTicksFromTheCall) {
    const struct {
        const char* name;
        DWORD start;
        DWORD step;
        DWORD ends_at;  // the reading that ends the wait
    } cases[] = {
        {"fine ticks", 1000, 1, 1010},
        {"coarse ticks end at the first step past 10 ms", 1000, 16, 1016},
        {"across the wrap", 0xFFFFFFFAu, 1, 4},
        {"coarse ticks across the wrap", 0xFFFFFFF0u, 15, 0xFFFFFFF0u + 15},
        {"starting exactly at the wrap", 0xFFFFFFFFu, 1, 9},
        {"starting at zero", 0, 1, 10},
    };
    DWORD (*const real_ticks)() = FramePacer::read_ticks;
    FramePacer::read_ticks = fake_ticks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer = {};
        fake_now = c.start;
        fake_step = c.step;
        readings = 0;
        pacer.wait(100.0);
        EXPECT_EQ(static_cast<DWORD>(fake_now - c.step), c.ends_at);
        EXPECT_EQ(static_cast<DWORD>(c.ends_at - c.start) / c.step + 1, static_cast<DWORD>(readings));
        EXPECT_EQ(pacer.start_ms, 0.0);
        EXPECT_EQ(pacer.ms_per_second, 1000.0);
    }
    FramePacer::read_ticks = real_ticks;
}

TEST(FramePacer, TheRealTickCountEndsTheWait) {
    FramePacer pacer = {};
    const DWORD before = GetTickCount();
    pacer.wait(100.0);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 10u);
}

}  // namespace
