// Start-up cost of the outline font (create_outline_font: fontconfig match, 256 glyphs flattened,
// tessellated and compiled into display lists) against its floor measured in the same run: the
// bare FreeType load of the same 256 glyphs (open the matched face, FT_Load_Glyph of each
// Windows-1252 code's glyph, close). The "x_floor" counter is the ratio.
// Needs the benchmarks' show window (bench_gl_context.h); the font goes into the screen DC
// while measured, and the show's own font is made again afterwards.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <string>

#include "bench/bench_gl_context.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "platform/win32/win32.h"

namespace {

// The file fontconfig gives for the program's request: "Verdana", upright, normal width, and a
// thin weight, which the outline-font call raises to the regular member.
std::string matched_font_file() {
    static const std::string file = [] {
        std::string found;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Verdana"));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(FW_NORMAL));
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            found = reinterpret_cast<const char*>(path);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return found;
    }();
    return file;
}

// Windows-1252 bytes as Unicode, as the outline font reads them (0 for no character).
unsigned long code_point(unsigned byte) {
    static const unsigned short high[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    if (byte < 0x20 || byte == 0x7F) return 0;
    if (byte >= 0x80 && byte <= 0x9F) return high[byte - 0x80];
    return byte;
}

// The floor: the same face opened and its 256 glyphs loaded, unscaled, nothing else.
double floor_seconds(FT_Library library, const std::string& file) {
    auto start = std::chrono::steady_clock::now();
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        for (unsigned c = 0; c < 256; ++c) {
            const unsigned long u = code_point(c);
            if (u != 0) FT_Load_Glyph(face, FT_Get_Char_Index(face, u), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
        }
        FT_Done_Face(face);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CreateOutlineFont(benchmark::State& state) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no GL context (set DISPLAY or SDL_VIDEODRIVER=offscreen)");
        return;
    }
    const std::string file = matched_font_file();
    if (file.empty()) {
        state.SkipWithError("fontconfig matched no font");
        return;
    }
    const HDC show_dc = device_context;
    delete_outline_font();
    device_context = GetDC(nullptr);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    double building = 0, floor = 0;
    for (auto _ : state) {
        const HFONT previous = outline_font.font;  // replaced in the DC by the new one
        auto start = std::chrono::steady_clock::now();
        create_outline_font();
        glFinish();
        building += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        delete_outline_font();
        if (previous) DeleteObject(previous);
        floor += floor_seconds(library, file);
        state.ResumeTiming();
    }
    FT_Done_FreeType(library);
    device_context = show_dc;
    create_outline_font();
    state.counters["floor_ms"] = floor * 1000 / static_cast<double>(state.iterations());
    state.counters["x_floor"] = building / floor;
    state.SetLabel(file);
}
BENCHMARK(BM_CreateOutlineFont)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
