// Window classes, windows and their own device contexts, over SDL2 windows.
// Implements: RegisterClassA, AdjustWindowRectEx, CreateWindowExA, DestroyWindow, ShowWindow,
// CloseWindow, UpdateWindow, SetFocus, IsWindow, IsWindowVisible, IsIconic, IsZoomed,
// DefWindowProcA, SendMessageA, GetDC, ReleaseDC; and the placement bookkeeping that decides
// when WM_SIZE and WM_ACTIVATEAPP are sent.
// Approximations:
// - Frame sizes are fixed figures (4-pixel sizing border, 3-pixel dialog border, 19-pixel caption);
//   the window manager draws the real frame, so only the client size is exact.
// - A window of a class with CS_OWNDC is made OpenGL-capable; its client area at creation is its
//   drawing surface (see platform/wgl), which keeps that size when the window is resized.
// - On Wayland DestroyWindow hides the native window and leaves it to SDL to close at exit (see
//   DestroyWindow for why).
// - SDL reports minimise, maximise and restore some time after it is asked; ShowWindow records
//   the new placement at once, sends WM_SIZE only on a real change, and the echo of its own
//   request is not reported a second time (messages.cpp).
// - WM_CREATE carries no CREATESTRUCT (lParam 0).
#include "platform/win32/win32_internal.h"
#include "platform/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

Win32Class* find_window_class(const char* name) {
    if (!name) return nullptr;
    for (Win32Class& c : win32.classes)
        if (c.name == name) return &c;
    return nullptr;
}

HWND window_from_sdl_id(Uint32 id) {
    for (HWND w : win32.windows)
        if (w->alive && w->sdl_id == id) return w;
    return nullptr;
}

WORD RegisterClassA(const WNDCLASSA* window_class) {
    if (!window_class || !window_class->lpszClassName || !window_class->lpfnWndProc) return 0;
    if (find_window_class(window_class->lpszClassName)) return 0;
    win32.classes.push_back({window_class->lpszClassName, *window_class});
    win32.classes.back().info.lpszClassName = win32.classes.back().name.c_str();
    return static_cast<WORD>(0xC000 + win32.classes.size());
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    if (!rect) return FALSE;
    const int border = (style & WS_THICKFRAME) ? 4 : ((style & WS_CAPTION) ? 3 : 0);
    const int caption = ((style & WS_CAPTION) == WS_CAPTION) ? 19 : 0;
    rect->left -= border;
    rect->right += border;
    rect->top -= border + caption;
    rect->bottom += border;
    return TRUE;
}

static bool has_decorations(DWORD style) { return (style & WS_CAPTION) != 0 || (style & WS_POPUP) == 0; }

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE, void*) {
    Win32Class* window_class = find_window_class(class_name);
    if (!window_class) {
        report_problem("CreateWindowExA", "no window class \"%s\"", class_name ? class_name : "");
        return nullptr;
    }
    if (!start_video()) return nullptr;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    const int client_width = std::max(1, width - static_cast<int>(frame.right - frame.left));
    const int client_height = std::max(1, height - static_cast<int>(frame.bottom - frame.top));

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (window_class->info.style & CS_OWNDC) {
        flags |= SDL_WINDOW_OPENGL;
        // The visual is fixed when the window is made; ask for what any pixel format we offer needs.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    if (!has_decorations(style)) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    flags |= full_screen_at_creation(style, client_width, client_height);
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x - frame.left, y - frame.top,
                                       client_width, client_height, flags);
    if (!sdl) {
        report_problem("CreateWindowExA", "%s", SDL_GetError());
        return nullptr;
    }

    HWND window = new Win32Window;
    window->sdl = sdl;
    window->sdl_id = SDL_GetWindowID(sdl);
    window->proc = window_class->info.lpfnWndProc;
    window->style = style;
    window->ex_style = ex_style;
    window->parent = parent;
    window->class_name = window_class->name;
    window->surface_width = client_width;
    window->surface_height = client_height;
    window->reported_width = client_width;
    window->reported_height = client_height;
    window->own_dc.window = window;
    win32.windows.push_back(window);

    if (window_class->info.hIcon) SDL_SetWindowIcon(sdl, window_class->info.hIcon->surface);
    if (window_class->info.hCursor) {
        win32.current_cursor = window_class->info.hCursor;
        SDL_SetCursor(window_class->info.hCursor->sdl);
    }
    apply_display_mode(window);

    if (SendMessageA(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!IsWindow(window) || window->destroying) return FALSE;
    window->destroying = true;
    SendMessageA(window, WM_DESTROY, 0, 0);
    // SDL 2.26's Wayland driver never lets go of a destroyed window's decoration frame
    // (libdecor), which keeps the freed window as its own: the next state the compositor sends
    // that frame, such as losing the focus to the show's window, is handed to freed memory and
    // crashes the program. There the native window is only hidden, and SDL closes it with the
    // display at exit; to the program it is gone all the same.
    if (on_wayland())
        SDL_HideWindow(window->sdl);
    else
        SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    window->alive = false;
    window->visible = false;
    win32.queue.erase(std::remove_if(win32.queue.begin(), win32.queue.end(),
                                     [window](const MSG& m) { return m.hwnd == window; }),
                      win32.queue.end());
    if (win32.focus == window) win32.focus = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    if (!window) return FALSE;
    for (HWND w : win32.windows)
        if (w == window) return w->alive ? TRUE : FALSE;
    return FALSE;
}

BOOL IsWindowVisible(HWND window) { return IsWindow(window) && window->visible; }
BOOL IsIconic(HWND window) { return IsWindow(window) && window->placement == Placement::minimized; }
BOOL IsZoomed(HWND window) { return IsWindow(window) && window->placement == Placement::maximized; }

void client_size(HWND window, int* width, int* height) {
    *width = window->surface_width;
    *height = window->surface_height;
    if (window->placement == Placement::minimized) {
        *width = *height = 0;
        return;
    }
    if (window->sdl && !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN))
        SDL_GetWindowSize(window->sdl, width, height);
}

SDL_Rect presentation_rect(HWND window, int window_width, int window_height) {
    const int sw = window->surface_width, sh = window->surface_height;
    if (!window->scaled_presentation) return {0, window_height - sh, sw, sh};
    // The whole surface, as large as the window allows, its shape kept, centred.
    const double scale = std::min(static_cast<double>(window_width) / sw,
                                  static_cast<double>(window_height) / sh);
    const int w = std::max(1, static_cast<int>(std::lround(sw * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(sh * scale)));
    return {(window_width - w) / 2, (window_height - h) / 2, w, h};
}

void report_placement(HWND window, bool send_now) {
    int width = 0, height = 0;
    client_size(window, &width, &height);
    if (window->placement == window->reported_placement && width == window->reported_width &&
        height == window->reported_height)
        return;
    window->reported_placement = window->placement;
    window->reported_width = width;
    window->reported_height = height;
    const WPARAM kind = window->placement == Placement::minimized   ? SIZE_MINIMIZED
                        : window->placement == Placement::maximized ? SIZE_MAXIMIZED
                                                                    : SIZE_RESTORED;
    const LPARAM size = (width & 0xFFFF) | ((height & 0xFFFF) << 16);
    if (send_now)
        SendMessageA(window, WM_SIZE, kind, size);
    else
        post_message(window, WM_SIZE, kind, size);
}

// Asks SDL for the placement, and remembers to take SDL's later report of it as an echo.
static void request_placement(HWND window, Placement target) {
    const Placement was = window->placement;
    if (on_wayland()) {
        // Leaving full screen before minimising, and taking it again when restored (see
        // apply_display_mode).
        window->placement = target;
        apply_display_mode(window);
        window->placement = was;
    }
    const bool full_screen = SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN;
    switch (target) {
    case Placement::minimized: SDL_MinimizeWindow(window->sdl); break;
    case Placement::normal: SDL_RestoreWindow(window->sdl); break;
    case Placement::maximized:
        // A full-screen window already covers the screen; maximising means bringing it back.
        if (window->placement == Placement::minimized || full_screen) SDL_RestoreWindow(window->sdl);
        if (!full_screen) SDL_MaximizeWindow(window->sdl);
        break;
    }
    window->placement = target;
    window->expecting = true;
    window->expected = target;
    window->expected_until = SDL_GetTicks() + 2000;
}

static void set_app_active(HWND window, bool active) {
    if (win32.app_active == active) return;
    win32.app_active = active;
    SendMessageA(window, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

BOOL ShowWindow(HWND window, int command) {
    if (!IsWindow(window)) return FALSE;
    const BOOL was_visible = window->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        if (window->visible) SDL_HideWindow(window->sdl);
        window->visible = false;
        return was_visible;
    }
    Placement target = window->placement;
    bool activate = true;
    switch (command) {
    case SW_SHOWNORMAL:
    case SW_RESTORE: target = Placement::normal; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: target = Placement::minimized; break;
    case SW_SHOWMAXIMIZED: target = Placement::maximized; break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: activate = false; break;
    default: break;  // SW_SHOW, SW_SHOWDEFAULT
    }
    if (!window->visible) {
        window->visible = true;
        window->needs_paint = true;
        SDL_ShowWindow(window->sdl);
    }
    if (target != window->placement) request_placement(window, target);
    // Every record is updated before a message is sent, so a handler that calls ShowWindow
    // again finds nothing changed and the nesting ends.
    report_placement(window, true);
    if (window->placement == Placement::minimized)
        set_app_active(window, false);
    else if (activate)
        set_app_active(window, true);
    return was_visible;
}

BOOL CloseWindow(HWND window) {
    if (!IsWindow(window)) return FALSE;
    ShowWindow(window, SW_MINIMIZE);
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    if (!IsWindow(window)) return FALSE;
    if (window->visible && window->needs_paint) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

HWND SetFocus(HWND window) {
    HWND previous = win32.focus;
    if (!IsWindow(window)) return nullptr;
    win32.focus = window;
    // Raising a window that is not on screen would restore or map it, which SetFocus never does.
    if (window->visible && window->placement != Placement::minimized) SDL_RaiseWindow(window->sdl);
    return previous;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!IsWindow(window) || !window->proc) return 0;
    return window->proc(window, message, wparam, lparam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSKEYDOWN:
        if (wparam == VK_F4) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT:
        // Painting nothing still validates the window, or WM_PAINT would come back forever.
        if (IsWindow(window)) window->needs_paint = false;
        return 0;
    default: return 0;
    }
}

HDC GetDC(HWND window) {
    if (!window) return &win32.screen_dc;
    return IsWindow(window) ? &window->own_dc : nullptr;
}

int ReleaseDC(HWND, HDC dc) { return dc ? 1 : 0; }
