// WGL and the GDI pixel-format calls the program uses, over SDL2's OpenGL support: types,
// constants and functions under their own names and values. Nothing here is copied from any SDK.
// Implemented in platform/wgl/context.cpp (pixel format, contexts, SwapBuffers, swap interval) and
// platform/wgl/font_outlines.cpp (wglUseFontOutlinesA, wglUseFontOutlinesW).
#pragma once

#include "platform/win32/win32.h"

#ifdef _WIN32

// The system's own WGL and pixel-format calls. WGL_EXT_swap_control is an extension there, handed
// out by wglGetProcAddress: platform/windows/swap_interval.cpp makes it the same plain call.
BOOL wglSwapIntervalEXT(int interval);

#else

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR keeps its 40-byte layout");

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

struct Win32GlContext;
typedef Win32GlContext* HGLRC;

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
HGLRC wglCreateContext(HDC dc);
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
BOOL SwapBuffers(HDC dc);
// WGL_EXT_swap_control for the current context: 0 presents at once, n waits for the n-th vertical
// blank. (Windows hands it out through wglGetProcAddress; here it is a plain call.) FALSE when
// no context is current or the driver refuses the interval; a driver may also force its own.
BOOL wglSwapIntervalEXT(int interval);

// Outline fonts as display lists.
struct POINTFLOAT {
    float x;
    float y;
};

struct GLYPHMETRICSFLOAT {
    float gmfBlackBoxX;
    float gmfBlackBoxY;
    POINTFLOAT gmfptGlyphOrigin;
    float gmfCellIncX;
    float gmfCellIncY;
};

#define WGL_FONT_LINES 0
#define WGL_FONT_POLYGONS 1

// Codes first .. first + count - 1, read as Windows-1252, into lists list_base, list_base + 1, ...
BOOL wglUseFontOutlinesA(HDC dc, DWORD first, DWORD count, DWORD list_base, float deviation,
                         float extrusion, int format, GLYPHMETRICSFLOAT* metrics);
// The same for Unicode code points; a character the font lacks comes from a fallback face, or
// draws the font's missing-glyph box when no installed face has it.
BOOL wglUseFontOutlinesW(HDC dc, DWORD first, DWORD count, DWORD list_base, float deviation,
                         float extrusion, int format, GLYPHMETRICSFLOAT* metrics);

#endif  // _WIN32
