// What serving the desktop's media controls costs a frame: one turn of the program's loop with
// an idle session bus (PeekMessageA's look at the bus, finding nothing; publish_now_playing_state
// with only the position moved, so nothing is announced), against a main-phase frame
// (compose_frame + SwapBuffers) measured in the same process, interleaved. The serving runs on
// the program's thread alone, so its cost is that thread's CPU time; the frame's is the whole
// process's (Mesa renders on threads of its own). x_frame = serving / frame; the loop serves once
// per frame when no message waits.
// Needs a desktop, a session bus (run under dbus-run-session) and the project root as the current
// directory.
#include <benchmark/benchmark.h>

#include <ctime>

#include "state/show_state.h"
#include "audio/now_playing.h"
#include "bench/bench_gl_context.h"
#include "gfx/display_window.h"
#include "platform/desktop/desktop.h"
#include "platform/win32/win32_internal.h"
#include "show/frame_composer.h"

namespace {

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void drain_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT) DispatchMessageA(&message);
}

void BM_DesktopServing(benchmark::State& state) {
    name_show_to_desktop();
    if (!make_bench_gl_context()) {
        state.SkipWithError("no show window or no pictures (needs DISPLAY, run from the project root)");
        return;
    }
    if (!SDL_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("no session bus (run under dbus-run-session)");
        return;
    }
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.progress_percent = 50.0f;
    // Connected, the name asked for and answered: the bus is idle from here on.
    publish_now_playing_state();
    const double settle_until = cpu_seconds(CLOCK_MONOTONIC) + 1.0;
    while (cpu_seconds(CLOCK_MONOTONIC) < settle_until) {
        drain_messages();
        publish_now_playing_state();
    }
    const int turns = 200;  // per sample: one turn is a few microseconds
    double serving = 0, frame = 0;
    int frames = 0;
    for (auto _ : state) {
        const double frame_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        compose_frame();
        SwapBuffers(device_context);
        frame += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - frame_start;
        ++frames;
        state.PauseTiming();
        drain_messages();
        state.ResumeTiming();
        const double serving_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < turns; ++i) {
            serve_media_server();
            publish_now_playing_state();
        }
        serving += (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - serving_start) / turns;
    }
    state.counters["frame_cpu_ms"] = frame / frames * 1e3;
    state.counters["serving_cpu_us"] = serving / frames * 1e6;
    state.counters["x_frame"] = serving / frame;
    stop_publishing_now_playing();
}

BENCHMARK(BM_DesktopServing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
