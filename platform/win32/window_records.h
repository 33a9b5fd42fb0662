// The window and device-context objects behind HWND and HDC, as the platform/wgl files see them
// when they present into a window. Platform code only; the program sees the opaque handles of
// win32.h. Depends on SDL2. Everything runs on the program's one thread.
#pragma once

#include "platform/win32/win32.h"

#include <SDL.h>

#include <string>

// A device context: a window's own DC (CS_OWNDC), or the screen's. GDI code hangs its
// selections on it.
struct Win32DeviceContext {
    HWND window = nullptr;      // null for the screen DC
    int pixel_format = 0;       // set by SetPixelFormat; 0 until then
    HGDIOBJ selected_font = nullptr;
    HGDIOBJ selected_bitmap = nullptr;
};

enum class Placement { normal, minimized, maximized };

struct Win32Window {
    SDL_Window* sdl = nullptr;
    Uint32 sdl_id = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;
    std::string class_name;
    bool alive = true;               // false once destroyed; the object stays so stale handles are safe
    bool destroying = false;         // inside DestroyWindow: WM_DESTROY is being delivered
    bool visible = false;
    bool needs_paint = false;        // WM_PAINT is due (first show, exposure)
    Placement placement = Placement::normal;           // what the window is now
    Placement reported_placement = Placement::normal;  // what WM_SIZE last said
    int reported_width = 0;          // client size last reported in WM_SIZE
    int reported_height = 0;
    int surface_width = 0;           // the client area asked for at creation: the drawing surface
    int surface_height = 0;
    bool scaled_presentation = false;  // SwapBuffers scales the surface onto the window (platform/wgl)
    // A placement the layer asked SDL for and whose echo has not come back yet.
    bool expecting = false;
    Placement expected = Placement::normal;
    Uint32 expected_until = 0;
    Win32DeviceContext own_dc;
};

// Where the drawing surface lands inside the window, in window pixels (origin top-left).
SDL_Rect presentation_rect(HWND window, int window_width, int window_height);
