// A long title in the show's frames: compose_frame + SwapBuffers on the show's window with a
// title of 30 Latin letters (the floor), one of 255 (as many as the marquee draws), and titles
// of 1 MB, in Windows-1252 (one letter a byte) and in UTF-8 (two bytes a letter), interleaved
// round by round. The marquee reads a title once and draws its first 255 characters, so a frame
// with a 1 MB title costs what one with 255 characters costs; what those cost beyond the floor's
// 30 is the drawing of 225 more glyphs (the slot clips them; the font keeps no metrics that
// would tell which are out of sight).
// Counters: short_ms, full_ms, long_ms, long_utf8_ms (medians of the frames after a title's
// first, wall clock; cpu_* the same in process CPU time, steadier on a busy machine);
// x_long = long_ms / short_ms and x_long_utf8 = long_utf8_ms / short_ms; x_long_full =
// long_ms / full_ms and x_long_utf8_full, 1 +- 0.05 when a title's length costs nothing beyond
// the characters drawn; first_long_ms and first_long_utf8_ms, the frame that first meets the
// title and reads it.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "audio/playlist.h"
#include "bench/bench_gl_context.h"
#include "gfx/display_window.h"
#include "show/frame_composer.h"
#include "state/show_state.h"

namespace {

struct Cost {
    double wall = 0, cpu = 0;
};

// One frame of the main scene with the title in the slot, from the slot's left edge.
Cost frame() {
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.progress_percent = 50.0f;
    show.panel_hidden = false;
    show.panel_offset = 0;
    show.idle_frames = 0;
    show.track_index = 0;
    show.marquee_x = -5.9f;
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    compose_frame();
    SwapBuffers(device_context);
    glFinish();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC};
}

// The title's first frame into `first`, then two more into `later`.
void frames_with(const std::string& title, std::vector<Cost>& first, std::vector<Cost>& later) {
    playlist.titles = {title};
    playlist.paths = {"music/none.ogg"};
    first.push_back(frame());
    later.push_back(frame());
    later.push_back(frame());
}

double median_of(const std::vector<Cost>& costs, double Cost::*part) {
    std::vector<double> v;
    for (const Cost& c : costs) v.push_back(c.*part);
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_LongTitle(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no GL context (set DISPLAY)");
        return;
    }
    const Playlist saved = playlist;
    const std::string short_title = "Night Bloom Over Glass Water A";  // 30 letters
    std::string long_title, long_utf8;
    while (long_title.size() < 1000000) long_title += "Night Bloom Over Glass Water A ";
    while (long_utf8.size() < 1000000) long_utf8 += "\xc3\x89t\xc3\xa9 \xc3\xa0 \xc3\x96land ";  // Été à Öland
    std::string full_title;
    while (full_title.size() < 255) full_title += "Night Bloom Over Glass Water A ";
    full_title.resize(255);
    std::vector<Cost> first_short, short_frames, first_full, full_frames, first_long, long_frames, first_utf8,
        utf8_frames;
    frames_with(short_title, first_short, short_frames);
    first_short.clear();
    short_frames.clear();
    for (auto _ : state) {
        frames_with(short_title, first_short, short_frames);
        frames_with(full_title, first_full, full_frames);
        frames_with(long_title, first_long, long_frames);
        frames_with(long_utf8, first_utf8, utf8_frames);
    }
    playlist = saved;
    for (auto [part, prefix] : {std::pair{&Cost::wall, ""}, std::pair{&Cost::cpu, "cpu_"}}) {
        const double short_ms = median_of(short_frames, part) * 1000;
        const double full_ms = median_of(full_frames, part) * 1000;
        const std::string p = prefix;
        state.counters[p + "short_ms"] = short_ms;
        state.counters[p + "full_ms"] = full_ms;
        state.counters[p + "x_long_full"] = median_of(long_frames, part) * 1000 / full_ms;
        state.counters[p + "x_long_utf8_full"] = median_of(utf8_frames, part) * 1000 / full_ms;
        state.counters[p + "long_ms"] = median_of(long_frames, part) * 1000;
        state.counters[p + "long_utf8_ms"] = median_of(utf8_frames, part) * 1000;
        state.counters[p + "first_long_ms"] = median_of(first_long, part) * 1000;
        state.counters[p + "first_long_utf8_ms"] = median_of(first_utf8, part) * 1000;
        state.counters[p + "x_long"] = median_of(long_frames, part) * 1000 / short_ms;
        state.counters[p + "x_long_utf8"] = median_of(utf8_frames, part) * 1000 / short_ms;
    }
}
BENCHMARK(BM_LongTitle)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
