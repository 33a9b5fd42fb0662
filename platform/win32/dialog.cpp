// Modal dialogs built from dialog templates among the embedded resources.
// Implements: DialogBoxParamA, EndDialog, CheckDlgButton, IsDlgButtonChecked; the dialog
// window's procedure (the dialog manager's part: WM_PAINT, WM_CLOSE) and the keyboard and mouse
// handling of the modal loop (Tab, Shift+Tab, Space, Enter, Esc, clicks).
// Depends on SDL2 (a plain window surface, no OpenGL) and dialog_look.cpp for the drawing.
// Approximations:
// - Controls are not windows: they are records the layer draws and hit-tests itself, so
//   WM_INITDIALOG's wParam is 0, WM_COMMAND's lParam is 0, and the focus is always put on the
//   first tab stop. Only push buttons and automatic check boxes exist.
// - The controls are drawn after the dialog procedure's WM_PAINT, over what it painted, and the
//   whole client area is then shown at once.
// - Space presses a control on key down and clicks it on key up; Enter and Esc act on key down.
// - A template without DS_SETFONT uses 8-point "MS Sans Serif" too.
// - The window is placed with its frame's top-left corner at the template's position; the
//   window manager draws the frame.
#include "platform/win32/dialog_internal.h"
#include "platform/report.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>


static const char dialog_class_name[] = "#32770";

Win32Dialog* dialog_of(HWND window) {
    for (Win32Dialog* d : win32.dialogs)
        if (d->window == window) return d;
    return nullptr;
}

SDL_Surface* window_canvas(HWND window) {
    Win32Dialog* d = dialog_of(window);
    return d ? d->canvas : nullptr;
}

static void invalidate(Win32Dialog* d) {
    if (IsWindow(d->window)) d->window->needs_paint = true;
}

// Dialog units to pixels, rounded as the dialog manager rounds them.
static int to_pixels(int units, int base, int per_base) { return (units * base + per_base / 2) / per_base; }

static void send_command(Win32Dialog* d, int id) {
    SendMessageA(d->window, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF) | (BN_CLICKED << 16), 0);
}

// Shows the painted canvas in the window.
static void present(Win32Dialog* d) {
    if (!IsWindow(d->window) || !d->window->visible) return;
    SDL_Surface* screen = SDL_GetWindowSurface(d->window->sdl);
    if (!screen) return;
    SDL_BlitSurface(d->canvas, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(d->window->sdl);
}

// The procedure of every dialog window: hands messages to the dialog procedure and does the
// dialog manager's part for the ones it leaves.
static LRESULT dialog_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Win32Dialog* d = dialog_of(window);
    if (!d) return DefWindowProcA(window, message, wparam, lparam);
    const INT_PTR handled = d->proc(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT:
        if (!handled) {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
        }
        draw_dialog_controls(*d);
        present(d);
        window->needs_paint = false;
        return 0;
    case WM_CLOSE:
        // The close box and Alt+F4 cancel the dialog; only EndDialog ends it.
        if (!handled) send_command(d, IDCANCEL);
        return 0;
    default: return handled ? handled : DefWindowProcA(window, message, wparam, lparam);
    }
}

static bool load_template(LPCSTR name, DialogTemplate* out) {
    if (!IS_INTRESOURCE(name)) {
        report_problem("DialogBoxParamA", "templates are found by number only");
        return false;
    }
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    const EmbeddedBytes resource = find_embedded_resource(id);
    if (!resource.bytes) {
        report_problem("DialogBoxParamA", "no dialog template %d is built into the program", id);
        return false;
    }
    std::string problem;
    if (!parse_dialog_template(reinterpret_cast<const char*>(resource.bytes), resource.size, out, &problem)) {
        report_problem("DialogBoxParamA", "dialog template %d: %s", id, problem.c_str());
        return false;
    }
    return true;
}

static void destroy_dialog(Win32Dialog* d) {
    if (IsWindow(d->window)) DestroyWindow(d->window);
    // With its last window gone the program is no longer the active one, so the next window
    // shown is told it has become active.
    bool other_window = false;
    for (HWND w : win32.windows) other_window = other_window || (w->alive && !(w->style & WS_CHILD));
    if (!other_window) win32.app_active = false;
    win32.dialogs.erase(std::remove(win32.dialogs.begin(), win32.dialogs.end(), d), win32.dialogs.end());
    if (d->canvas) SDL_FreeSurface(d->canvas);
    if (d->font) TTF_CloseFont(d->font);
    delete d;
}

// Builds the dialog's window (hidden), its controls and canvas; null if it cannot be made.
static Win32Dialog* create_dialog(const DialogTemplate& t, HWND owner, DLGPROC proc) {
    if (!find_window_class(dialog_class_name)) {
        WNDCLASSA dialog_class = {};
        dialog_class.lpfnWndProc = dialog_window_proc;
        dialog_class.lpszClassName = dialog_class_name;
        RegisterClassA(&dialog_class);
    }
    Win32Dialog* d = new Win32Dialog;
    d->proc = proc;
    const bool own_font = (t.style & DS_SETFONT) != 0;
    d->font = open_dialog_font(own_font ? t.font_face : "MS Sans Serif", own_font ? t.font_points : 8);
    if (!d->font) {
        delete d;
        return nullptr;
    }
    dialog_base_units(d->font, &d->base_x, &d->base_y);
    const int width = std::max(1, to_pixels(t.width, d->base_x, 4));
    const int height = std::max(1, to_pixels(t.height, d->base_y, 8));
    d->canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!d->canvas) {
        report_problem("DialogBoxParamA", "%s", SDL_GetError());
        destroy_dialog(d);
        return nullptr;
    }
    const SDL_Color c = dialog_face_colour;
    SDL_FillRect(d->canvas, nullptr, SDL_MapRGB(d->canvas->format, c.r, c.g, c.b));
    for (const DialogItemTemplate& item : t.items) {
        DialogControl control;
        control.kind = (item.style & 0xF) == BS_AUTOCHECKBOX ? DialogControl::Kind::check_box
                                                             : DialogControl::Kind::push_button;
        control.id = item.id;
        control.text = item.text;
        control.style = item.style;
        control.rect = {to_pixels(item.x, d->base_x, 4), to_pixels(item.y, d->base_y, 8),
                        to_pixels(item.width, d->base_x, 4), to_pixels(item.height, d->base_y, 8)};
        d->controls.push_back(control);
    }
    win32.dialogs.push_back(d);

    // The template's size is the client area's; the frame comes on top of it.
    const DWORD style = t.style & ~WS_VISIBLE;
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    d->window = CreateWindowExA(0, dialog_class_name, t.caption.c_str(), style, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, owner, nullptr, nullptr, nullptr);
    if (!d->window) {
        destroy_dialog(d);
        return nullptr;
    }
    // Left to itself the window manager places a mapped window with its frame at the position
    // the window asks for, so asking for the template's position puts the frame there.
    SDL_SetWindowPosition(d->window->sdl, to_pixels(t.x, d->base_x, 4), to_pixels(t.y, d->base_y, 8));
    return d;
}

static int first_tab_stop(const Win32Dialog* d) {
    for (std::size_t i = 0; i < d->controls.size(); ++i)
        if (d->controls[i].style & WS_TABSTOP) return static_cast<int>(i);
    return -1;
}

// The next tab stop after the focus, forwards or backwards, wrapping round.
static int next_tab_stop(const Win32Dialog* d, bool backwards) {
    const int count = static_cast<int>(d->controls.size());
    const int start = d->focus >= 0 ? d->focus : (backwards ? 0 : count - 1);
    for (int step = 1; step <= count; ++step) {
        const int i = ((start + (backwards ? -step : step)) % count + count) % count;
        if (d->controls[i].style & WS_TABSTOP) return i;
    }
    return d->focus;
}

static int control_at(const Win32Dialog* d, LPARAM position) {
    const SDL_Point p = {static_cast<short>(position & 0xFFFF), static_cast<short>((position >> 16) & 0xFFFF)};
    for (std::size_t i = 0; i < d->controls.size(); ++i)
        if (SDL_PointInRect(&p, &d->controls[i].rect)) return static_cast<int>(i);
    return -1;
}

// A click on a control: a check box toggles itself; both tell the dialog procedure.
static void click(Win32Dialog* d, int index) {
    DialogControl& c = d->controls[index];
    if (c.kind == DialogControl::Kind::check_box) c.checked = !c.checked;
    invalidate(d);
    send_command(d, c.id);
}

static void set_pressed(Win32Dialog* d, int index, bool pressed) {
    if (index < 0 || d->controls[index].pressed == pressed) return;
    d->controls[index].pressed = pressed;
    invalidate(d);
}

// The dialog manager's reading of keys and clicks meant for the dialog; true when the message
// has been used up here.
static bool dialog_input(Win32Dialog* d, const MSG& m) {
    if (m.hwnd != d->window) return false;
    if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_SHIFT)
        d->shift_down = m.message == WM_KEYDOWN;
    switch (m.message) {
    case WM_KEYDOWN:
        switch (m.wParam) {
        case VK_TAB:
            if (d->space_down) return true;
            d->focus = next_tab_stop(d, d->shift_down);
            invalidate(d);
            return true;
        case VK_SPACE:
            if (d->focus >= 0 && !d->space_down) {
                d->space_down = true;
                set_pressed(d, d->focus, true);
            }
            return true;
        case VK_RETURN: {
            // A focused push button answers Enter itself; otherwise the default button does.
            int id = IDOK;
            if (d->focus >= 0 && d->controls[d->focus].kind == DialogControl::Kind::push_button)
                id = d->controls[d->focus].id;
            else
                for (const DialogControl& c : d->controls)
                    if ((c.style & 0xF) == BS_DEFPUSHBUTTON) id = c.id;
            send_command(d, id);
            return true;
        }
        case VK_ESCAPE: send_command(d, IDCANCEL); return true;
        default: return false;
        }
    case WM_KEYUP:
        if (m.wParam == VK_SPACE && d->space_down) {
            d->space_down = false;
            if (d->focus >= 0 && d->controls[d->focus].pressed) {
                set_pressed(d, d->focus, false);
                click(d, d->focus);
            }
            return true;
        }
        return false;
    case WM_LBUTTONDOWN: {
        const int index = control_at(d, m.lParam);
        if (index < 0) return true;
        if (d->controls[index].style & WS_TABSTOP) d->focus = index;
        d->pointer_down = index;
        set_pressed(d, index, true);
        invalidate(d);
        return true;
    }
    case WM_MOUSEMOVE:
        if (d->pointer_down >= 0) set_pressed(d, d->pointer_down, control_at(d, m.lParam) == d->pointer_down);
        return d->pointer_down >= 0;
    case WM_LBUTTONUP: {
        const int index = d->pointer_down;
        if (index < 0) return false;
        d->pointer_down = -1;
        set_pressed(d, index, false);
        if (control_at(d, m.lParam) == index) click(d, index);
        return true;
    }
    default: return false;
    }
}

static void run_modal_loop(Win32Dialog* d) {
    while (!d->ended && IsWindow(d->window)) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing waits: rest a little. (SDL_WaitEvent is not used: it leaves SDL a note to
            // wake this window, which SDL may act on after the window is gone, a fatal X error.)
            SDL_Delay(5);
            continue;
        }
        if (m.message == WM_QUIT) {
            // The loop that asked to quit is outside the dialog: end the dialog and pass it on.
            PostQuitMessage(static_cast<int>(m.wParam));
            return;
        }
        if (dialog_input(d, m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    DialogTemplate t;
    if (!proc || !load_template(name, &t) || !start_video()) return -1;
    // On X11 a window surface is plain pixels copied to the window, not drawn through OpenGL.
    // Wayland has no such surface: there SDL makes one on a renderer of its own, which the hint
    // must leave it free to do, or every present would be skipped and the dialog never seen.
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Win32Dialog* d = create_dialog(t, owner, proc);
    if (!d) return -1;
    SendMessageA(d->window, WM_INITDIALOG, 0, param);
    d->focus = first_tab_stop(d);
    if (!d->ended) {
        ShowWindow(d->window, SW_SHOW);
        SetFocus(d->window);
        UpdateWindow(d->window);
        run_modal_loop(d);
    }
    const INT_PTR result = d->result;
    destroy_dialog(d);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Win32Dialog* d = dialog_of(dialog);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    Win32Dialog* d = dialog_of(dialog);
    if (!d) return FALSE;
    for (DialogControl& c : d->controls) {
        if (c.id != id) continue;
        c.checked = check == BST_CHECKED;
        invalidate(d);
        return TRUE;
    }
    return FALSE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    if (Win32Dialog* d = dialog_of(dialog))
        for (const DialogControl& c : d->controls)
            if (c.id == id) return c.checked ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}
