// Start-up, from the Return in the setup dialog to the first presented frame (the program's
// steps, timed once per process by bench_gl_context), against its floor measured in the same
// run: the window with its context and the glyph outlines (the same steps of that start-up),
// plus gluBuild2DMipmaps of the sixteen pictures, decoded beforehand and built again here.
// Counters in milliseconds, wall clock and (cpu_*) the whole process's CPU time; x_floor is the
// ratio, mipmaps_share gluBuild2DMipmaps' share of the start-up. texture_MiB: what the GL holds for the sixteen textures, every level at four bytes
// per texel (the renderer keeps RGB textures as RGBX).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <string>
#include <ctime>
#include <vector>

#include "bench/bench_gl_context.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32_internal.h"

namespace {

// The sixteen pictures' gluBuild2DMipmaps, in wall-clock and process CPU seconds.
struct Mipmaps {
    double wall = 0, cpu = 0;
};
Mipmaps mipmap_seconds() {
    std::vector<DecodedImage> pictures;
    for (const EmbeddedImage& entry : embedded_images) {
        ScratchFile scratch = create_scratch_file();
        EmbeddedBytes block = find_embedded_resource(entry.resource_id);
        write_blob_file(scratch, block.bytes, static_cast<int>(block.size));
        if (auto image = read_jpeg_file(scratch.path.c_str())) pictures.push_back(std::move(*image));
        delete_file(scratch.path.c_str());
    }
    std::vector<GLuint> textures(pictures.size());
    glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
    glFinish();
    const std::clock_t cpu_start = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pictures.size(); ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, pictures[i].width, pictures[i].height, GL_RGB,
                          GL_UNSIGNED_BYTE, pictures[i].pixels.data());
    }
    glFinish();
    Mipmaps seconds;
    seconds.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds.cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    return seconds;
}

double texture_bytes() {
    double bytes = 0;
    for (const EmbeddedImage& entry : embedded_images) {
        glBindTexture(GL_TEXTURE_2D, *entry.slot);
        for (int level = 0;; ++level) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
            if (width == 0 || height == 0) break;
            bytes += 4.0 * width * height;
        }
    }
    return bytes;
}

void BM_StartUp(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no show window or no pictures (needs DISPLAY, run from the project root)");
        return;
    }
    Mipmaps mipmaps;
    for (auto _ : state) mipmaps = mipmap_seconds();
    auto report = [&](const char* clock, const StepTimes& t, double mipmap_seconds) {
        const std::string c = clock;
        const double floor = t.window_and_context + t.outline_font + mipmap_seconds;
        state.counters[c + "total_ms"] = t.total * 1000;
        state.counters[c + "window_ms"] = t.window_and_context * 1000;
        state.counters[c + "font_ms"] = t.outline_font * 1000;
        state.counters[c + "textures_ms"] = t.textures * 1000;
        state.counters[c + "rest_ms"] = t.rest * 1000;
        state.counters[c + "first_frame_ms"] = t.first_frame * 1000;
        state.counters[c + "mipmaps_ms"] = mipmap_seconds * 1000;
        state.counters[c + "floor_ms"] = floor * 1000;
        state.counters[c + "x_floor"] = t.total / floor;
        state.counters[c + "mipmaps_share"] = mipmap_seconds / t.total;
    };
    report("", start_up_times().wall, mipmaps.wall);
    report("cpu_", start_up_times().cpu, mipmaps.cpu);
    state.counters["texture_MiB"] = texture_bytes() / (1024.0 * 1024.0);
}
// Start-up happens once per process: one iteration reports it; rounds are separate processes.
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
