// The outline font: glyph lists made once by wglUseFontOutlinesA from the font selected into the
// window's DC, and draw_text, which formats into a small buffer and calls one list per byte.
// Characters beyond the code page (draw_wide_text) get a list each from wglUseFontOutlinesW the
// first time they are drawn, with the same precision and extrusion, kept for the run.
// Depends on platform/win32 (CreateFontA, SelectObject, WideCharToMultiByte), platform/wgl and
// GL. Keeps no metrics.
#include "gfx/outline_font.h"

#include "gfx/display_window.h"
#include "platform/wgl/wgl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

OutlineFont outline_font;

namespace {

constexpr float glyph_deviation = 0.0f;   // the finest chordal approximation
constexpr float glyph_extrusion = 0.001f; // a thin solid along -z

// The list that draws the character of `count` (1 or 2) UTF-16 units at `text`, `code_point`:
// the start-up list of its Windows-1252 code where the page has one, else its own list.
GLuint list_for(const WCHAR* text, int count, char32_t code_point) {
    char code = 0;
    BOOL used_default = FALSE;
    if (WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, text, count, &code, 1, nullptr,
                            &used_default) == 1 &&
        !used_default)
        return outline_font.list_base + static_cast<unsigned char>(code);
    const auto known = outline_font.wide_lists.find(code_point);
    if (known != outline_font.wide_lists.end()) return known->second;
    // Kept even if the build fails, so a character is tried once and not every frame.
    const GLuint list = glGenLists(1);
    wglUseFontOutlinesW(device_context, code_point, 1, list, glyph_deviation, glyph_extrusion,
                        WGL_FONT_POLYGONS, nullptr);
    outline_font.wide_lists.emplace(code_point, list);
    return list;
}

}  // namespace

void create_outline_font() {
    outline_font.list_base = glGenLists(256);
    outline_font.font = CreateFontA(-12, 0, 0, 0, FW_THIN, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                    OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0,
                                    "Verdana");
    SelectObject(device_context, outline_font.font);
    wglUseFontOutlinesA(device_context, 0, 256, outline_font.list_base, glyph_deviation,
                        glyph_extrusion, WGL_FONT_POLYGONS, nullptr);
}

void draw_text(const char* format, ...) {
    if (format == nullptr) return;
    char text[longest_text + 1];  // the terminating zero after the last character; longer text is cut
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (written < 0) return;  // a format the C library cannot apply draws nothing
    glPushAttrib(GL_LIST_BIT);
    glListBase(outline_font.list_base);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void draw_wide_text(const WCHAR* text, int length) {
    if (text == nullptr || length <= 0) return;
    // Every new glyph is compiled before anything is drawn: no list is built inside a draw.
    GLuint lists[longest_text];
    int count = 0;
    for (int i = 0; i < length && count < longest_text;) {
        char32_t code_point = text[i];
        int units = 1;
        if (code_point >= 0xD800 && code_point <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        lists[count++] = list_for(text + i, units, code_point);
        i += units;
    }
    glPushAttrib(GL_LIST_BIT);
    glListBase(0);
    glCallLists(count, GL_UNSIGNED_INT, lists);
    glPopAttrib();
}

void delete_outline_font() {
    glDeleteLists(outline_font.list_base, 256);
    for (const auto& [code_point, list] : outline_font.wide_lists) glDeleteLists(list, 1);
    outline_font.wide_lists.clear();
}
