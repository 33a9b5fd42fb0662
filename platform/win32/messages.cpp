// The message queue of the program's one thread, fed from SDL events.
// Implements: PeekMessageA, TranslateMessage, DispatchMessageA, PostMessageA, PostQuitMessage;
// the translation of SDL events (keys to virtual-key codes, pointer positions to client pixels
// of the drawing surface, close requests, focus, minimise/maximise/restore/resize) and of
// SIGINT/SIGTERM/SIGHUP into posted messages; drops are gathered by drop.cpp.
// Approximations:
// - WM_PAINT is handed out, as on Windows, only when nothing else waits.
// - TranslateMessage makes no WM_CHAR: nothing in the program reads characters.
// - Media keys (play/pause, stop, next, previous, volume up and down) post WM_APPCOMMAND to the
//   window with the keyboard focus at once, rather than a WM_KEYDOWN that DefWindowProcA would
//   turn into one. SDL tells the play/pause key apart from no separate Play or Pause key.
// - WM_MOUSEWHEEL carries the pointer in surface pixels, not screen pixels.
// - Other keys without a virtual-key code here post nothing.
// - PeekMessageA also serves the desktop's media server (platform/desktop), whose commands come
//   back as posted or sent messages.
// - SDL takes the keyboard focus for its window a little after the X server has given it, and
//   keys typed in between come with no window. Such keys and clicks go to the program's one
//   top-level window (see input_window).
#include "platform/win32/pump_hooks.h"
#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cmath>


void post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = GetTickCount();
    m.pt = win32.last_pointer;
    win32.queue.push_back(m);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window && !IsWindow(window)) return FALSE;
    post_message(window, message, wparam, lparam);
    return TRUE;
}

void PostQuitMessage(int exit_code) { post_message(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0); }

// What the parts above win32 handed it (pump_hooks.h).
static void (*idle_hook)() = nullptr;
static BOOL (*frame_presenter)(HDC dc) = nullptr;

static void present_frame(HDC dc) {
    if (frame_presenter) frame_presenter(dc);
}

static UINT virtual_key(const SDL_Keysym& key) {
    const SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_EQUALS:
    case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    default: return 0;
    }
}

// The window a key or click is for. SDL names the window that has its keyboard or mouse focus,
// or none while it is still taking the focus the X server has already given. The program has one
// top-level window at a time (the setup dialog, then the show), so input without a window is
// for that one: the window with the focus, else the top-level window on screen. Input for a
// window that has gone since is for nobody.
static HWND input_window(Uint32 sdl_id) {
    if (sdl_id != 0)
        for (HWND w : win32.windows)
            if (w->sdl_id == sdl_id) return w->alive ? w : nullptr;
    if (IsWindowVisible(win32.focus)) return win32.focus;
    for (auto it = win32.windows.rbegin(); it != win32.windows.rend(); ++it)
        if ((*it)->alive && (*it)->visible && !((*it)->style & WS_CHILD)) return *it;
    return nullptr;
}

// The application command of a media key; 0 for any other key.
static int media_key_command(SDL_Keycode k) {
    switch (k) {
    case SDLK_AUDIOPLAY: return APPCOMMAND_MEDIA_PLAY_PAUSE;
    case SDLK_AUDIOSTOP: return APPCOMMAND_MEDIA_STOP;
    case SDLK_AUDIONEXT: return APPCOMMAND_MEDIA_NEXTTRACK;
    case SDLK_AUDIOPREV: return APPCOMMAND_MEDIA_PREVIOUSTRACK;
    case SDLK_VOLUMEUP: return APPCOMMAND_VOLUME_UP;
    case SDLK_VOLUMEDOWN: return APPCOMMAND_VOLUME_DOWN;
    case SDLK_AUDIOMUTE: return APPCOMMAND_VOLUME_MUTE;
    default: return 0;
    }
}

static void post_key(const SDL_KeyboardEvent& key) {
    HWND window = input_window(key.windowID);
    if (!window) return;
    if (const int command = media_key_command(key.keysym.sym)) {
        if (key.type == SDL_KEYDOWN)
            post_message(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(0, command | FAPPCOMMAND_KEY));
        return;
    }
    const UINT vk = virtual_key(key.keysym);
    if (vk == 0) return;
    const bool alt = (key.keysym.mod & KMOD_ALT) || vk == VK_MENU;
    const bool down = key.type == SDL_KEYDOWN;
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM flags = 1 | ((key.keysym.scancode & 0xFF) << 16);
    if (alt) flags |= 1 << 29;
    if (!down || key.repeat) flags |= 1 << 30;
    if (!down) flags |= static_cast<LPARAM>(1u << 31);
    post_message(window, message, vk, flags);
}

// A pointer position in window pixels, as client pixels of the drawing surface.
static LPARAM surface_position(HWND window, int x, int y) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    const SDL_Rect r = presentation_rect(window, width, height);
    int sx = static_cast<int>(std::floor((x + 0.5 - r.x) * window->surface_width / r.w));
    int sy = static_cast<int>(std::floor((y + 0.5 - r.y) * window->surface_height / r.h));
    // Over the bars beside the picture the pointer sits on the surface's nearest edge, as on a
    // screen that is exactly the surface.
    sx = sx < 0 ? 0 : (sx >= window->surface_width ? window->surface_width - 1 : sx);
    sy = sy < 0 ? 0 : (sy >= window->surface_height ? window->surface_height - 1 : sy);
    win32.last_pointer = {sx, sy};
    return (sx & 0xFFFF) | ((sy & 0xFFFF) << 16);
}

static WPARAM button_state(Uint32 buttons) {
    return ((buttons & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0) | ((buttons & SDL_BUTTON_RMASK) ? MK_RBUTTON : 0);
}

// One notch is WHEEL_DELTA, away from the user positive, whichever way the desktop scrolls.
static void post_wheel(const SDL_MouseWheelEvent& wheel) {
    HWND window = window_from_sdl_id(wheel.windowID);
    if (!window || wheel.y == 0) return;
    const int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    const WPARAM delta = static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA));
    const LPARAM position = (win32.last_pointer.x & 0xFFFF) | ((win32.last_pointer.y & 0xFFFF) << 16);
    post_message(window, WM_MOUSEWHEEL, (delta << 16) | button_state(SDL_GetMouseState(nullptr, nullptr)),
                 position);
}

static void post_button(const SDL_MouseButtonEvent& button) {
    HWND window = input_window(button.windowID);
    if (!window) return;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    if (button.button == SDL_BUTTON_LEFT)
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (button.button == SDL_BUTTON_RIGHT)
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else
        return;
    const LPARAM position = surface_position(window, button.x, button.y);
    post_message(window, message, button_state(SDL_GetMouseState(nullptr, nullptr)), position);
}

// The placement SDL reports now. A full-screen window is neither maximised nor restored in
// SDL's terms; it keeps whichever of the two it was given.
static Placement observed_placement(HWND window) {
    const Uint32 flags = SDL_GetWindowFlags(window->sdl);
    // A Wayland compositor never says that a window was minimised, nor that it came back: there
    // a window the layer minimised stays minimised until it has the keyboard focus again.
    if (on_wayland() && window->placement == Placement::minimized)
        return (flags & SDL_WINDOW_INPUT_FOCUS) ? Placement::normal : Placement::minimized;
    if (flags & SDL_WINDOW_MINIMIZED) return Placement::minimized;
    if (flags & SDL_WINDOW_FULLSCREEN)
        return window->placement == Placement::minimized ? Placement::normal : window->placement;
    if (flags & SDL_WINDOW_MAXIMIZED) return Placement::maximized;
    return Placement::normal;
}

static void take_placement_reports(const std::vector<HWND>& changed) {
    const Uint32 now = SDL_GetTicks();
    for (HWND window : win32.windows) {
        if (!window->alive) continue;
        bool look = std::find(changed.begin(), changed.end(), window) != changed.end();
        if (window->expecting && SDL_TICKS_PASSED(now, window->expected_until)) {
            window->expecting = false;  // SDL never confirmed the request: believe what it says
            look = true;
        }
        if (!look) continue;
        const Placement observed = observed_placement(window);
        if (window->expecting) {
            // Until SDL confirms the placement the layer asked for, what it reports on the way
            // there is an echo of our own request, not a change by the user.
            if (observed != window->expected) continue;
            window->expecting = false;
        }
        const bool restored = window->placement == Placement::minimized && observed != Placement::minimized;
        window->placement = observed;
        if (restored && on_wayland()) apply_display_mode(window);
        report_placement(window, false);
    }
}

static void take_focus_report(HWND window) {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    const bool active = focus && window_from_sdl_id(SDL_GetWindowID(focus));
    if (active == win32.app_active) return;
    win32.app_active = active;
    if (active) win32.focus = window_from_sdl_id(SDL_GetWindowID(focus));
    post_message(window, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

static void take_signal() {
    const int signal_number = win32.pending_signal;
    if (signal_number == 0) return;
    win32.pending_signal = 0;
    bool asked = false;
    for (HWND window : win32.windows) {
        if (window->alive && !(window->style & WS_CHILD)) {
            post_message(window, WM_CLOSE, 0, 0);
            asked = true;
        }
    }
    if (!asked) {
        // No window to close: nothing of ours is on screen, so end the way the signal would.
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
}

void pump_sdl_events() {
    take_signal();
    if (!win32.video_started) return;
    std::vector<HWND> changed;
    HWND focus_window = nullptr;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: post_key(event.key); break;
        case SDL_MOUSEMOTION:
            if (HWND window = window_from_sdl_id(event.motion.windowID))
                post_message(window, WM_MOUSEMOVE, button_state(event.motion.state),
                             surface_position(window, event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: post_button(event.button); break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE: take_drop_event(event.drop); break;
        case SDL_MOUSEWHEEL: post_wheel(event.wheel); break;
        case SDL_WINDOWEVENT: {
            HWND window = window_from_sdl_id(event.window.windowID);
            if (!window) break;
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: post_message(window, WM_CLOSE, 0, 0); break;
            case SDL_WINDOWEVENT_EXPOSED: window->needs_paint = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                // On Wayland the focus coming back is the only sign of a restored window.
                if (on_wayland()) changed.push_back(window);
                focus_window = window;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST: focus_window = window; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // A Wayland compositor applies a window's new state (out of full screen, on the
                // way to being minimised) only when the window next shows a frame, and a
                // minimised program shows none: the layer shows one for it.
                if (on_wayland() && window->placement == Placement::minimized &&
                    (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL))
                    present_frame(&window->own_dc);
                changed.push_back(window);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED: changed.push_back(window); break;
            default: break;
            }
            break;
        }
        default: break;  // SDL_QUIT follows a window's close request, already posted as WM_CLOSE
        }
    }
    take_placement_reports(changed);
    if (focus_window) take_focus_report(focus_window);
}

void set_idle_hook(void (*hook)()) {
    idle_hook = hook;
}

void set_frame_presenter(BOOL (*present)(HDC dc)) {
    frame_presenter = present;
}

static bool message_matches(const MSG& m, HWND window, UINT filter_min, UINT filter_max) {
    if (window && m.hwnd != window) return false;
    if (filter_min == 0 && filter_max == 0) return true;
    return m.message >= filter_min && m.message <= filter_max;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    pump_sdl_events();
    if (idle_hook) idle_hook();
    for (auto it = win32.queue.begin(); it != win32.queue.end(); ++it) {
        if (!message_matches(*it, window, filter_min, filter_max)) continue;
        *message = *it;
        if (remove & PM_REMOVE) win32.queue.erase(it);
        return TRUE;
    }
    for (HWND w : win32.windows) {
        if (!w->alive || !w->visible || !w->needs_paint) continue;
        MSG paint = {};
        paint.hwnd = w;
        paint.message = WM_PAINT;
        paint.time = GetTickCount();
        paint.pt = win32.last_pointer;
        if (!message_matches(paint, window, filter_min, filter_max)) continue;
        *message = paint;  // stays due until the window procedure validates it
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* message) {
    return message && (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !IsWindow(message->hwnd)) return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}
