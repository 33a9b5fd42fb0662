// The frame pacer against a scripted tick source and sleep: the wait ends at the tick a busy wait
// reading the ticks would end at, including waits across the wrap of the 32-bit tick count, and
// it gets there by sleeping, not by reading the ticks over and over.
#include <gtest/gtest.h>

#include "app/frame_pacer.h"
#include "platform/sleep_until.h"

namespace {

DWORD fake_now = 0;
DWORD fake_step = 1;      // how far the tick count moves between two readings
int readings = 0;
int sleeps = 0;
int early_wakes = 0;      // how many of the next sleeps end one step after they began

DWORD fake_ticks() {
    const DWORD now = fake_now;
    fake_now += fake_step;
    ++readings;
    return now;
}

// A clock that moves in steps of `fake_step`: the sleep ends at the first step at or past the
// tick asked for, or after one step when a signal wakes it early.
void fake_sleep(DWORD tick) {
    ++sleeps;
    if (early_wakes > 0) {
        --early_wakes;
        fake_now += fake_step;
        return;
    }
    while (static_cast<std::int32_t>(tick - fake_now) > 0) fake_now += fake_step;
}

TEST(FramePacer, SleepsUntilTheTickABusyWaitWouldEndAt) {
    const struct {
        const char* name;
        DWORD start;
        DWORD step;
        int early_wakes;
        DWORD ends_at;  // the reading that ends the wait: the same as reading the ticks in a loop
    } cases[] = {
        {"fine ticks", 1000, 1, 0, 1010},
        {"coarse ticks end at the first step past 10 ms", 1000, 16, 0, 1016},
        {"across the wrap", 0xFFFFFFFAu, 1, 0, 4},
        {"coarse ticks across the wrap", 0xFFFFFFF0u, 15, 0, 0xFFFFFFF0u + 15},
        {"starting exactly at the wrap", 0xFFFFFFFFu, 1, 0, 9},
        {"starting at zero", 0, 1, 0, 10},
        {"woken early twice, still ends on the tick", 1000, 1, 2, 1010},
        {"woken early across the wrap", 0xFFFFFFFEu, 1, 1, 8},
    };
    DWORD (*const real_ticks)() = FramePacer::read_ticks;
    void (*const real_sleep)(DWORD) = FramePacer::sleep_until;
    FramePacer::read_ticks = fake_ticks;
    FramePacer::sleep_until = fake_sleep;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer = {};
        fake_now = c.start;
        fake_step = c.step;
        readings = sleeps = 0;
        early_wakes = c.early_wakes;
        pacer.wait(100.0);
        EXPECT_EQ(static_cast<DWORD>(fake_now - c.step), c.ends_at);
        // One reading at the call and one after each sleep: the ticks are never polled.
        EXPECT_EQ(sleeps, 1 + c.early_wakes);
        EXPECT_EQ(readings, 1 + sleeps);
        EXPECT_EQ(pacer.start_ms, 0.0);
        EXPECT_EQ(pacer.ms_per_second, 1000.0);
    }
    FramePacer::read_ticks = real_ticks;
    FramePacer::sleep_until = real_sleep;
}

TEST(FramePacer, TheRealClockEndsTheWaitOnItsTick) {
    FramePacer pacer = {};
    const DWORD before = GetTickCount();
    pacer.wait(100.0);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 10u);
    // The sleep itself wakes no earlier than the tick asked for, and a tick already passed (or
    // one just across the wrap from now, seen as passed) returns at once.
    for (DWORD ahead : {1u, 3u}) {
        const DWORD target = GetTickCount() + ahead;
        sleep_until_tick(target);
        EXPECT_GE(static_cast<std::int32_t>(GetTickCount() - target), 0);
    }
    const DWORD now = GetTickCount();
    sleep_until_tick(now - 1);
    sleep_until_tick(now - 0x7FFFFFFFu);
    EXPECT_LT(static_cast<DWORD>(GetTickCount() - now), 1000u);
}

}  // namespace
