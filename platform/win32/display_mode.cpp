// The display mode, over SDL full-screen windows.
// Implements: ChangeDisplaySettingsA, and the rule that puts windows into or out of full screen.
// Approximations:
// - SDL switches modes per window, not for the whole screen. While a mode is asked for, a
//   borderless pop-up window (no caption) whose drawing surface has the mode's size is shown
//   full screen: in the real mode where the display offers it, otherwise over the whole desktop
//   at its own resolution, with the surface scaled onto it (platform/wgl) so the picture looks
//   the same. Other windows stay as they are, as they would on a switched screen. Wayland never
//   switches: there the window always covers the desktop and the surface is scaled, and a
//   minimised window is not full screen until it is restored.
// - Only width and height are matched; every display mode SDL offers is 24 or 32 bits deep.
// - CDS_FULLSCREEN and 0 are treated alike: nothing is ever stored for later sessions.
#include "platform/win32/win32_internal.h"
#include "platform/report.h"

#include <cstdio>

static bool shows_whole_screen(DWORD style, int width, int height) {
    return win32.mode_width > 0 && !(style & WS_CHILD) && (style & WS_POPUP) && !(style & WS_CAPTION) &&
           width == win32.mode_width && height == win32.mode_height;
}

static bool find_display_mode(int display, SDL_DisplayMode* found) {
    // A Wayland compositor never switches modes: SDL only pretends to, letting the compositor
    // stretch the window over the output whatever its shape. The desktop-sized window with the
    // surface scaled onto it keeps the picture's shape instead.
    if (on_wayland()) return false;
    if (display < 0) display = 0;
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w == win32.mode_width &&
            mode.h == win32.mode_height) {
            *found = mode;  // SDL lists the deepest and fastest first
            return true;
        }
    }
    return false;
}

Uint32 full_screen_at_creation(DWORD style, int width, int height) {
    if (!shows_whole_screen(style, width, height)) return 0;
    SDL_DisplayMode mode;
    return find_display_mode(0, &mode) ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void apply_display_mode(HWND window) {
    if (!window->alive || !window->sdl) return;
    Uint32 wanted = 0;
    // A Wayland compositor does not minimise a full-screen window: there a minimised window
    // leaves full screen, and takes it again when it is restored.
    const bool resting = on_wayland() && window->placement == Placement::minimized;
    if (!resting && shows_whole_screen(window->style, window->surface_width, window->surface_height)) {
        SDL_DisplayMode mode;
        if (find_display_mode(SDL_GetWindowDisplayIndex(window->sdl), &mode) &&
            SDL_SetWindowDisplayMode(window->sdl, &mode) == 0)
            wanted = SDL_WINDOW_FULLSCREEN;
        else
            wanted = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    const Uint32 now = SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (now == wanted) return;
    if (SDL_SetWindowFullscreen(window->sdl, wanted) != 0) {
        report_problem("ChangeDisplaySettingsA", "%s", SDL_GetError());
        if (wanted == SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
}

void restore_all_display_modes() {
    win32.mode_width = win32.mode_height = 0;
    for (HWND window : win32.windows) apply_display_mode(window);
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
    if (!mode) {
        restore_all_display_modes();
        return DISP_CHANGE_SUCCESSFUL;
    }
    const DWORD size_fields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if ((mode->dmFields & size_fields) != size_fields || mode->dmPelsWidth == 0 || mode->dmPelsHeight == 0)
        return DISP_CHANGE_BADMODE;  // an empty record asks for nothing, and nothing changes
    if (!start_video()) return DISP_CHANGE_FAILED;
    win32.mode_width = static_cast<int>(mode->dmPelsWidth);
    win32.mode_height = static_cast<int>(mode->dmPelsHeight);
    for (HWND window : win32.windows) apply_display_mode(window);
    return DISP_CHANGE_SUCCESSFUL;
}
