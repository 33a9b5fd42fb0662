// Start-up texture loading (load_embedded_textures: sixteen pictures, each through a private
// scratch file) against its floor measured in the same run: decoding the same sixteen JPEG
// blocks straight from memory and building their mipmapped textures with gluBuild2DMipmaps.
// The "x_floor" counter is the ratio. Needs the benchmarks' show window (bench_gl_context.h).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_gl_context.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32_internal.h"

namespace {

// Both loaders depend on this check: the floor hands block.bytes straight to libjpeg, whose
// standard error handler ends the process on a fatal error, so a missing picture has to be caught
// first.
bool pictures_built_in() {
    for (const EmbeddedImage& entry : embedded_images)
        if (find_embedded_resource(entry.resource_id).bytes == nullptr) return false;
    return true;
}

// Zeroing each slot keeps a deleted texture name from being bound or deleted again later.
void delete_slot_textures() {
    for (const EmbeddedImage& entry : embedded_images) {
        glDeleteTextures(1, entry.slot);
        *entry.slot = 0;
    }
}

// The floor: each block decoded from memory and built into a mipmapped texture, nothing else.
void decode_and_build_from_memory(std::vector<GLuint>& textures) {
    // Both buffers live outside the loop, so a picture no larger than an earlier one needs no new
    // allocation.
    std::vector<unsigned char> pixels;
    std::vector<JSAMPROW> rows;
    for (const EmbeddedImage& entry : embedded_images) {
        EmbeddedBytes block = find_embedded_resource(entry.resource_id);
        jpeg_decompress_struct decompressor;
        jpeg_error_mgr errors;
        // The error handler must be in place before jpeg_create_decompress, which can itself
        // report errors.
        decompressor.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decompressor);
        jpeg_mem_src(&decompressor, block.bytes, block.size);
        jpeg_read_header(&decompressor, TRUE);
        jpeg_start_decompress(&decompressor);
        // Bytes per row without padding: 256 pixels of 3 components give 768, so row 2 starts at
        // byte 1536.
        const size_t stride = static_cast<size_t>(decompressor.output_width) * decompressor.output_components;
        pixels.resize(stride * decompressor.output_height);
        rows.resize(decompressor.output_height);
        // Row pointers are taken after the resize, which may move the pixels.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = &pixels[i * stride];
        // libjpeg may deliver fewer rows than asked for, so each call resumes at output_scanline
        // until the last row is in.
        while (decompressor.output_scanline < decompressor.output_height)
            jpeg_read_scanlines(&decompressor, &rows[decompressor.output_scanline],
                                decompressor.output_height - decompressor.output_scanline);
        jpeg_finish_decompress(&decompressor);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, decompressor.output_width, decompressor.output_height,
                          GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        jpeg_destroy_decompress(&decompressor);
        textures.push_back(texture);
    }
    // Waits for the GL to complete the work, so the caller's clock includes it.
    glFinish();
}

double floor_seconds() {
    std::vector<GLuint> textures;
    auto start = std::chrono::steady_clock::now();
    decode_and_build_from_memory(textures);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    return seconds;
}

// SkipWithError does not leave the benchmark function, so a caller must return when this gives
// false.
bool ready(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no GL context (set DISPLAY or SDL_VIDEODRIVER=offscreen)");
        return false;
    }
    if (!pictures_built_in()) {
        state.SkipWithError("the sixteen pictures are not built in");
        return false;
    }
    return true;
}

void BM_LoadEmbeddedTextures(benchmark::State& state) {
    if (!ready(state)) return;
    double loading = 0, floor = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        load_embedded_textures();
        glFinish();
        loading += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Emptying the slots first means the floor runs without the loaded set still held, and the
        // next round starts from empty slots.
        delete_slot_textures();
        floor += floor_seconds();
        state.ResumeTiming();
    }
    load_embedded_textures();  // the show's slots again, for the benchmarks that draw
    state.counters["floor_ms"] = floor * 1000 / static_cast<double>(state.iterations());
    // Both sums cover the same rounds, so their ratio needs no division by iterations: 3 s of
    // loading over 2 s of floor gives 1.5.
    state.counters["x_floor"] = loading / floor;
}
// Paused time does not count towards the two seconds, so the run lasts longer than that.
BENCHMARK(BM_LoadEmbeddedTextures)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FloorDecodeFromMemoryAndBuildMipmaps(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        std::vector<GLuint> textures;
        decode_and_build_from_memory(textures);
        // Only the deletion is paused; decoding, building and the final glFinish are timed.
        state.PauseTiming();
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FloorDecodeFromMemoryAndBuildMipmaps)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
