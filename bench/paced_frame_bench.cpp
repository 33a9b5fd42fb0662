// Main-phase frames paced as the program's loop paces them: compose_frame, SwapBuffers, the
// player's sampling and the frame pacer's wait, with the pacer sleeping until its tick (as the
// program does) and with its sleep replaced by nothing, so that it reads the tick count until the
// same tick: the busy wait it used to be. Blocks of 10 frames of each kind take turns in one
// process, so both see the same load. Reported: mean frame period and process CPU per frame of
// each kind, and sleeping / spinning for both (x_period, x_cpu).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "app/frame_pacer.h"
#include "audio/player.h"
#include "bench/bench_gl_context.h"
#include "gfx/display_window.h"
#include "show/frame_composer.h"
#include "state/show_state.h"

namespace {

void no_sleep(DWORD) {}

double process_cpu_seconds() {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Paced {
    double wall = 0, cpu = 0;
    int frames = 0;
};

void BM_PacedFrame(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no show window or no pictures (needs DISPLAY, run from the project root)");
        return;
    }
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.panel_hidden = false;
    show.mouse_x = 395;
    show.mouse_y = 587;
    void (*const sleeping)(DWORD) = FramePacer::sleep_until;
    Paced kinds[2];  // 0: sleeping, 1: spinning
    for (auto _ : state) {
        for (int block = 0; block < 40; ++block) {
            const int kind = block % 2;
            FramePacer::sleep_until = kind == 0 ? sleeping : no_sleep;
            const double cpu_start = process_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 10; ++i) {
                show.progress_percent = 50.0f;  // never the track's end
                compose_frame();
                SwapBuffers(device_context);
                player::sample_progress();
                player::sample_spectrum();
                frame_pacer.wait(100.0);
            }
            kinds[kind].wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            kinds[kind].cpu += process_cpu_seconds() - cpu_start;
            kinds[kind].frames += 10;
        }
    }
    FramePacer::sleep_until = sleeping;
    const double period_sleep = kinds[0].wall / kinds[0].frames, period_spin = kinds[1].wall / kinds[1].frames;
    const double cpu_sleep = kinds[0].cpu / kinds[0].frames, cpu_spin = kinds[1].cpu / kinds[1].frames;
    state.counters["period_sleep_ms"] = period_sleep * 1000;
    state.counters["period_spin_ms"] = period_spin * 1000;
    state.counters["x_period"] = period_sleep / period_spin;
    state.counters["cpu_sleep_ms"] = cpu_sleep * 1000;
    state.counters["cpu_spin_ms"] = cpu_spin * 1000;
    state.counters["x_cpu"] = cpu_sleep / cpu_spin;
}

BENCHMARK(BM_PacedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
