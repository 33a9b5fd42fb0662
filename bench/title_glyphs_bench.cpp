// Titles beyond the code page in the show's frames: compose_frame + SwapBuffers on the show's
// window with a title of 30 Latin letters (the floor), the frame that first meets a title of 30
// Chinese characters none of which has been drawn yet (each glyph built there), and the later
// frames of that title, interleaved round by round. The budget of the first frame is the time of
// one code-page glyph build per new character, measured in the same run: the 256 code-page lists
// built again (wglUseFontOutlinesA, as start-up does) divided by 256.
// Counters: latin_ms, cjk_first_ms, cjk_later_ms (medians, wall clock; cpu_* the same in process
// CPU time, steadier on a busy machine); glyph_ms (one code-page glyph); x_budget = (cjk_first - latin) / (30 x glyph_ms), at most 1 within budget;
// x_later = cjk_later / latin, 1 +- 0.05 within budget; first_of_run_ms, the first CJK frame of
// the run (it also opens the fallback face and asks fontconfig for its ranking, once per run).
// cjk_glyph_build_ms: one new Chinese glyph built alone (x_cjk_glyph_build against glyph_ms);
// latin_ and cjk_feedback_floats: the geometry each title's lettering sends to the rasteriser.
// BM_GlyphMemory: heap and resident memory taken by 1,000 distinct glyphs built on first use.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <string>
#include <vector>

#include "audio/playlist.h"
#include "bench/bench_gl_context.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "platform/wgl/wgl.h"
#include "show/frame_composer.h"
#include "state/show_state.h"

namespace {

constexpr int title_characters_count = 30;
char32_t next_new_character = 0x4E00;  // CJK Unified Ideographs, none drawn yet

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

// 30 characters that have no list yet.
std::string new_cjk_title() {
    std::string title;
    for (int i = 0; i < title_characters_count; ++i) title += utf8_of(next_new_character++);
    return title;
}

void set_scene() {
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.progress_percent = 50.0f;
    show.panel_hidden = false;
    show.panel_offset = 0;
    show.idle_frames = 0;
    show.track_index = 0;
}

// Wall and process CPU seconds (all threads: llvmpipe renders on its own).
struct Cost {
    double wall = 0, cpu = 0;
};

// One frame with `title` in the slot, starting at the slot's left edge.
Cost frame_with(const std::string& title) {
    playlist.titles = {title};
    playlist.paths = {"music/none.ogg"};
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

// One code-page glyph build: the 256 lists made again as start-up makes them, per glyph.
Cost code_page_glyph() {
    const GLuint base = glGenLists(256);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    wglUseFontOutlinesA(device_context, 0, 256, base, 0.0f, 0.001f, WGL_FONT_POLYGONS, nullptr);
    glFinish();
    const Cost cost = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 256,
                       static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / 256};
    glDeleteLists(base, 256);
    return cost;
}

// 30 new characters built one by one with wglUseFontOutlinesW, as the marquee builds them, without
// drawing: seconds per glyph.
double new_glyph_build_seconds() {
    std::vector<GLuint> lists;
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < title_characters_count; ++i) {
        const GLuint list = glGenLists(1);
        wglUseFontOutlinesW(device_context, next_new_character++, 1, list, 0.0f, 0.001f,
                            WGL_FONT_POLYGONS, nullptr);
        lists.push_back(list);
    }
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (GLuint list : lists) glDeleteLists(list, 1);
    return seconds / title_characters_count;
}

// Floats of GL feedback (GL_3D) that drawing `title`'s text produces: a measure of its geometry.
double feedback_floats(const std::string& title) {
    std::vector<GLfloat> buffer(1 << 23);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1, 40, -1, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::u16string wide(title.size(), u'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, title.data(), static_cast<int>(title.size()),
                                                        wide.data(), static_cast<int>(wide.size()))));
    draw_wide_text(wide.data(), static_cast<int>(wide.size()));
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return glRenderMode(GL_RENDER);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double median_of(const std::vector<Cost>& costs, double Cost::*part) {
    std::vector<double> v;
    for (const Cost& c : costs) v.push_back(c.*part);
    return median(v);
}

void BM_TitleGlyphs(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no GL context (set DISPLAY)");
        return;
    }
    const Playlist saved = playlist;
    set_scene();
    const std::string latin = "Night Bloom Over Glass Water A";  // 30 letters
    frame_with(latin);
    const Cost first_of_run = frame_with(new_cjk_title());
    std::vector<Cost> latin_frames, first_frames, later_frames, glyphs;
    std::vector<double> new_glyphs;
    for (auto _ : state) {
        latin_frames.push_back(frame_with(latin));
        const std::string cjk = new_cjk_title();
        first_frames.push_back(frame_with(cjk));
        later_frames.push_back(frame_with(cjk));
        latin_frames.push_back(frame_with(latin));
        later_frames.push_back(frame_with(cjk));
        glyphs.push_back(code_page_glyph());
        new_glyphs.push_back(new_glyph_build_seconds());
    }
    const std::string cjk = new_cjk_title();
    frame_with(cjk);
    playlist = saved;
    for (auto [part, prefix] : {std::pair{&Cost::wall, ""}, std::pair{&Cost::cpu, "cpu_"}}) {
        const double latin_ms = median_of(latin_frames, part) * 1000;
        const double first_ms = median_of(first_frames, part) * 1000;
        const double later_ms = median_of(later_frames, part) * 1000;
        const double glyph_ms = median_of(glyphs, part) * 1000;
        const std::string p = prefix;
        state.counters[p + "latin_ms"] = latin_ms;
        state.counters[p + "cjk_first_ms"] = first_ms;
        state.counters[p + "cjk_later_ms"] = later_ms;
        state.counters[p + "glyph_ms"] = glyph_ms;
        state.counters[p + "first_of_run_ms"] = first_of_run.*part * 1000;
        state.counters[p + "x_budget"] = (first_ms - latin_ms) / (title_characters_count * glyph_ms);
        state.counters[p + "x_later"] = later_ms / latin_ms;
    }
    // Why the two titles' frames differ: their geometry, and what one new glyph costs to build.
    const double glyph_ms = median_of(glyphs, &Cost::wall) * 1000;
    state.counters["cjk_glyph_build_ms"] = median(new_glyphs) * 1000;
    state.counters["x_cjk_glyph_build"] = median(new_glyphs) * 1000 / glyph_ms;
    state.counters["latin_feedback_floats"] = feedback_floats(latin);
    state.counters["cjk_feedback_floats"] = feedback_floats(cjk);
}
BENCHMARK(BM_TitleGlyphs)->Unit(benchmark::kMillisecond)->Iterations(25);

long resident_kib() {
    long kib = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
        std::fclose(f);
    }
    return kib;
}

void BM_GlyphMemory(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no GL context (set DISPLAY)");
        return;
    }
    double heap_mib = 0, resident_mib = 0;
    for (auto _ : state) {
        // 1,000 characters not drawn before (from the far end of the block), in 40-character texts.
        const struct mallinfo2 before = mallinfo2();
        const long resident_before = resident_kib();
        char32_t c = 0x7000;
        for (int text = 0; text < 25; ++text) {
            std::u16string wide;
            for (int i = 0; i < 40; ++i) wide += static_cast<char16_t>(c++);
            glLoadIdentity();
            draw_wide_text(wide.data(), static_cast<int>(wide.size()));
        }
        glLoadIdentity();
        glFinish();
        const struct mallinfo2 after = mallinfo2();
        heap_mib = (static_cast<double>(after.uordblks + after.hblkhd) -
                    static_cast<double>(before.uordblks + before.hblkhd)) / (1 << 20);
        resident_mib = static_cast<double>(resident_kib() - resident_before) / 1024;
    }
    state.counters["heap_MiB_per_1000"] = heap_mib;
    state.counters["resident_MiB_per_1000"] = resident_mib;
    state.counters["heap_KiB_per_glyph"] = heap_mib * 1024 / 1000;
}
BENCHMARK(BM_GlyphMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
