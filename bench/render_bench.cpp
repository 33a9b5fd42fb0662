// Frames of a video made with no display (tamvisk --render): the main phase composed by
// compose_frame on the render surface (EGL, surfaceless; llvmpipe here), then read back and
// encoded, against the live show's own frame cost measured in the same run, interleaved round by
// round over the same moving scene:
//   draw      compose_frame and glFinish: what the live show's frame costs before it is
//             presented (the floor);
//   read      the same, then the frame read back into memory (glReadPixels), waiting for it;
//   video     the same frames through the video file as --render makes them: read back through
//             pixel buffers, converted and encoded as H.264 on the encoder's thread, in an MP4.
// Per frame: wall-clock milliseconds (*_ms) and the whole process's CPU time (cpu_*_ms: all its
// threads, Mesa's and x264's included, so the steadier figure on a busy machine). x_draw is the
// video frame's wall time over the draw floor's; fps the video's frames a second, realtime how
// many times faster than a 60 fps video plays. The shares split the video frame's CPU time:
// drawing (cpu_draw), reading back (cpu_read - cpu_draw) and the rest, converting and encoding.
// Args: the video's width and height (800 x 600, and 1920 x 1080 with the picture scaled into
// it). Opens its own GL context: run it in a process of its own, e.g.
//   build/tamvisk_bench --benchmark_filter=BM_RenderVideo
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/render.h"
#include "gfx/display_window.h"
#include "gfx/texture_loader.h"
#include "platform/video/video.h"
#include "show/frame_composer.h"
#include "show/particle_streams.h"
#include "state/show_state.h"

namespace {

constexpr int frames_a_round = 120;  // two seconds of video at 60 fps; the encoder holds 4 at most
constexpr int rounds = 3;

// The render surface and the show on it, as tamvisk --render starts them. Once per process.
bool start_render_show() {
    static const bool started = [] {
        std::string why;
        if (!open_render_surface(picture_width, picture_height, &why)) {
            std::fprintf(stderr, "no render surface: %s\n", why.c_str());
            return false;
        }
        start_drawing();
        build_particle_paths();
        show.intro_active = false;
        show.flash_level = -0.005f;
        return background != 0;
    }();
    return started;
}

// The next frame of a moving main scene: the position creeping on, a spectrum that changes.
void next_scene(int frame) {
    show.progress_percent = 40.0f + 0.001f * static_cast<float>(frame % 10000);
    for (int i = 0; i < 12; ++i)
        show.spectrum[i] = 0.05f + 0.04f * static_cast<float>((frame * (i + 3)) % 11) / 10.0f;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Cost {
    double wall = 0, cpu = 0;  // seconds, summed over the rounds
};

// Times `frames_a_round` frames of `step` into `cost`.
template <typename Step>
void time_frames(Cost& cost, int& frame, Step step) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = process_cpu_seconds();
    for (int i = 0; i < frames_a_round; ++i) step(frame++);
    cost.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    cost.cpu += process_cpu_seconds() - cpu;
}

void BM_RenderVideo(benchmark::State& state) {
    if (!start_render_show()) {
        state.SkipWithError("no render surface or no pictures (needs Mesa's EGL; run from the project root)");
        return;
    }
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::string path = "/tmp/tamvisk-render-bench-" + std::to_string(getpid()) + ".mp4";
    std::vector<float> silence(2 * 44100, 0.0f);
    std::vector<unsigned char> pixels(static_cast<size_t>(picture_width) * picture_height * 4);
    Cost draw, read, video;
    int frame = 0, video_frames = 0;
    for (auto _ : state) {
        VideoRequest request;
        request.path = path;
        request.width = width;
        request.height = height;
        request.sound = silence.data();
        request.sound_frames = silence.size() / 2;
        std::string why;
        if (!open_video_file(request, &why)) {
            state.SkipWithError(("the video cannot be made: " + why).c_str());
            return;
        }
        for (int round = 0; round < rounds; ++round) {
            time_frames(draw, frame, [](int f) {
                next_scene(f);
                compose_frame();
                glFinish();
            });
            time_frames(read, frame, [&pixels](int f) {
                next_scene(f);
                compose_frame();
                glReadPixels(0, 0, picture_width, picture_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            });
            time_frames(video, frame, [&state, &why](int f) {
                next_scene(f);
                compose_frame();
                if (!add_video_frame(&why)) state.SkipWithError(why.c_str());
            });
            video_frames += frames_a_round;
        }
        // The frames still in flight and the file's end belong to the video's cost.
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = process_cpu_seconds();
        if (!close_video_file(&why)) state.SkipWithError(why.c_str());
        video.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        video.cpu += process_cpu_seconds() - cpu;
        std::remove(path.c_str());
    }
    const double n = video_frames;
    const double draw_ms = draw.wall / n * 1000, read_ms = read.wall / n * 1000, video_ms = video.wall / n * 1000;
    const double cpu_draw = draw.cpu / n * 1000, cpu_read = read.cpu / n * 1000, cpu_video = video.cpu / n * 1000;
    state.counters["draw_ms"] = draw_ms;
    state.counters["read_ms"] = read_ms;
    state.counters["video_ms"] = video_ms;
    state.counters["cpu_draw_ms"] = cpu_draw;
    state.counters["cpu_read_ms"] = cpu_read;
    state.counters["cpu_video_ms"] = cpu_video;
    state.counters["x_draw"] = video_ms / draw_ms;
    state.counters["fps"] = 1000.0 / video_ms;
    state.counters["realtime"] = 1000.0 / video_ms / 60.0;
    state.counters["share_draw"] = cpu_draw / cpu_video;
    state.counters["share_read"] = std::max(0.0, cpu_read - cpu_draw) / cpu_video;
    state.counters["share_encode"] = std::max(0.0, cpu_video - cpu_read) / cpu_video;
}
BENCHMARK(BM_RenderVideo)->Args({800, 600})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
