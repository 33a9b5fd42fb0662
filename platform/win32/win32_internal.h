// Shared state of the platform/win32 files alone: the one backend record and the helpers the
// files share. What the parts above win32 may see of it is in window_records.h (the windows wgl
// presents into), gdi_records.h (the GDI objects wgl's outline fonts read) and pump_hooks.h.
// Platform code only; the program sees the opaque handles of win32.h.
// Depends on SDL2. Not thread-safe: everything runs on the program's one thread, except the
// signal handler, which only sets `pending_signal`.
#pragma once

#include "platform/win32/font_match.h"
#include "platform/win32/gdi_records.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_records.h"

#include <SDL.h>

#include <csignal>
#include <deque>
#include <string>
#include <vector>


// The executable itself, the module handle WinMain is given.
struct Win32Module {
    const char* name = "tamvisk";
};
extern Win32Module executable_module;

struct Win32Icon {
    SDL_Surface* surface = nullptr;  // RGBA picture given to the windows of its class
};

struct Win32Cursor {
    SDL_Cursor* sdl = nullptr;
};



struct Win32Class {
    std::string name;
    WNDCLASSA info;
};

struct Win32Dialog;

struct Win32Backend {
    bool video_started = false;
    std::vector<Win32Class> classes;
    std::vector<HWND> windows;       // every window ever created, alive or not
    std::deque<MSG> queue;           // posted messages, oldest first
    HWND focus = nullptr;
    bool app_active = false;         // last activation state reported by WM_ACTIVATEAPP
    int cursor_counter = 0;          // ShowCursor display counter; visible while >= 0
    HCURSOR current_cursor = nullptr;
    // Display mode asked for with ChangeDisplaySettingsA; width 0 = the desktop mode.
    int mode_width = 0;
    int mode_height = 0;
    Win32DeviceContext screen_dc;
    DWORD last_error = 0;              // GetLastError: the error of the last failed file or text call
    POINT last_pointer = {0, 0};       // pointer position of the last mouse event, surface pixels
    std::vector<Win32Dialog*> dialogs;  // running modal dialogs, innermost last
    // GDI bookkeeping, so tests can see that nothing is left behind.
    int live_gdi_objects = 0;          // fonts and bitmaps made and not yet deleted
    int live_device_contexts = 0;      // memory DCs not yet deleted, paints begun and not ended
    std::vector<HDC> memory_dcs;       // made by CreateCompatibleDC and not yet deleted
    std::vector<HWND> painting;        // windows between BeginPaint and EndPaint
    // Set by the signal handler alone (SIGINT, SIGTERM, SIGHUP); the message pump turns it into
    // WM_CLOSE. The only field touched outside the program's thread of control.
    volatile std::sig_atomic_t pending_signal = 0;
};

extern Win32Backend& win32;

// The bytes of a resource built into the executable; null when no resource has the number.
struct EmbeddedBytes {
    const unsigned char* bytes;
    std::size_t size;
};
EmbeddedBytes find_embedded_resource(int id);

// False with a short reason in *problem when the bytes are not such a file.
bool decode_bmp(const unsigned char* bytes, std::size_t size, BmpImage* image, const char** problem);
// The embedded BMP resource named by number, decoded; false when there is none or it is
// malformed (then with a line on standard error naming the caller and the resource).
bool load_bmp_resource(const char* caller, LPCSTR name, BmpImage* image);



// Starts SDL video once (and the signal and exit handlers); false if no display can be used.
bool start_video();
// SIGINT, SIGTERM and SIGHUP from now on only note themselves for the message pump; a SIGHUP the
// process was started ignoring stays ignored.
void catch_close_signals();
HWND window_from_sdl_id(Uint32 id);
Win32Class* find_window_class(const char* name);
// Sends WM_SIZE when the window's placement or client size differs from what was last reported.
void report_placement(HWND window, bool send_now);
// The client size the program sees: the drawing surface while full screen, else the real window.
void client_size(HWND window, int* width, int* height);
// The SDL full-screen flag a new window needs under the display mode asked for. Given at
// creation, the window manager takes the window full screen as it first maps it.
Uint32 full_screen_at_creation(DWORD style, int width, int height);
// Puts the window into, or out of, full screen to match the display mode asked for.
void apply_display_mode(HWND window);
bool on_wayland();  // system.cpp: the video driver in use is SDL's Wayland driver
void restore_all_display_modes();
void apply_cursor_visibility();
void post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Turns every waiting SDL event into posted messages.
void pump_sdl_events();


// One of SDL's drop events (begin, file, complete) taken in by the message pump: the files of a
// drop are gathered until it completes, then posted as one WM_DROPFILES (drop.cpp).
void take_drop_event(const SDL_DropEvent& drop);

// Keeps main()'s arguments as __argc and __argv and returns them joined into the lpCmdLine that
// WinMain is given (command_line.cpp).
char* record_command_line(int argc, char** argv);
// True when an option other than --windowed and --fullscreen comes before any "--": --help,
// --version or one that is not known, which WinMain answers with text alone, so the process
// needs no display for it.
bool command_line_asks_only_for_text(int argc, char** argv);
