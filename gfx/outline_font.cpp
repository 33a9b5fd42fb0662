// The outline font: glyph lists made once by wglUseFontOutlinesA from the font selected into the
// window's DC, and draw_text, which formats into a small buffer and calls one list per byte.
// Depends on platform/win32 (CreateFontA, SelectObject), platform/wgl and GL. Keeps no metrics.
#include "gfx/outline_font.h"

#include "gfx/display_window.h"
#include "platform/wgl/wgl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

OutlineFont outline_font;

void create_outline_font() {
    outline_font.list_base = glGenLists(256);
    outline_font.font = CreateFontA(-12, 0, 0, 0, FW_THIN, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                    OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0,
                                    "Verdana");
    SelectObject(device_context, outline_font.font);
    wglUseFontOutlinesA(device_context, 0, 256, outline_font.list_base, 0.0f, 0.001f,
                        WGL_FONT_POLYGONS, nullptr);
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

void delete_outline_font() { glDeleteLists(outline_font.list_base, 256); }
