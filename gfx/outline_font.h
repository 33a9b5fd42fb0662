// The outline font: the 256 display lists of solid 3D lettering built from a TrueType face at
// start-up, the printf-style text output that calls them one byte at a time, and the lists of
// characters beyond the code page, each built the first time it is drawn and kept for the run.
// Depends on the window's device context and current GL context (gfx/display_window.h).
#pragma once

#include "platform/win32/win32.h"

#include <GL/gl.h>

#include <unordered_map>

struct OutlineFont {
    GLuint list_base = 0;  // first of 256 consecutive lists; code c draws list_base + c
    HFONT font = nullptr;  // stays selected in device_context for the whole run; never deleted
    // Characters beyond the code page, by code point: each in a list of its own, built by
    // wglUseFontOutlinesW the first time it is drawn and kept until delete_outline_font.
    std::unordered_map<char32_t, GLuint> wide_lists;
};
extern OutlineFont outline_font;

// The most characters draw_text and draw_wide_text draw in one call; text beyond it is cut.
constexpr int longest_text = 255;

// Builds the 256 glyph lists from "Verdana", thin, into `device_context`'s current GL context.
void create_outline_font();
// Draws the printf-formatted text at the current origin with the current colour and state, and
// leaves the modelview matrix advanced past it. The list base in force is kept. A null format
// draws nothing; formatted text beyond 255 characters is cut there.
void draw_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws `length` UTF-16 code units as draw_text draws bytes: a character of the code page with
// its start-up list, any other with its own list, built now if it is new (same face, precision
// and extrusion). Drawn in stored order; a surrogate pair is one character; characters beyond
// the 255th are cut. Leaves the matrix advanced past the text and the list base as it was.
void draw_wide_text(const WCHAR* text, int length);
// Deletes the 256 lists and those built since; changes nothing once the GL context is gone.
void delete_outline_font();
