// The outline font: the 256 display lists of solid 3D lettering built from a TrueType face at
// start-up, and the printf-style text output that calls them one byte at a time.
// Depends on the window's device context and current GL context (gfx/display_window.h).
#pragma once

#include "platform/win32/win32.h"

#include <GL/gl.h>

struct OutlineFont {
    GLuint list_base = 0;  // first of 256 consecutive lists; code c draws list_base + c
    HFONT font = nullptr;  // stays selected in device_context for the whole run; never deleted
};
extern OutlineFont outline_font;

// The most characters draw_text draws in one call; formatted text beyond it is cut.
constexpr int longest_text = 255;

// Builds the 256 glyph lists from "Verdana", thin, into `device_context`'s current GL context.
void create_outline_font();
// Draws the printf-formatted text at the current origin with the current colour and state, and
// leaves the modelview matrix advanced past it. The list base in force is kept. A null format
// draws nothing; formatted text beyond 255 characters is cut there.
void draw_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Deletes the 256 lists; changes nothing once the GL context is gone.
void delete_outline_font();
