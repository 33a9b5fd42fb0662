// Shared state of the platform/win32 files (and of platform/wgl, which presents into these
// windows): the window and device-context objects behind HWND and HDC, and the one backend
// record. Platform code only; the program sees the opaque handles of win32.h.
// Depends on SDL2. Not thread-safe: everything runs on the program's one thread, except the
// signal handler, which only sets `pending_signal`.
#pragma once

#include "platform/win32/win32.h"

#include <SDL.h>

#include <csignal>
#include <deque>
#include <string>
#include <vector>

// A device context: a window's own DC (CS_OWNDC), or the screen's. GDI code hangs its
// selections on it.
struct Win32DeviceContext {
    HWND window = nullptr;      // null for the screen DC
    int pixel_format = 0;       // set by SetPixelFormat; 0 until then
    HGDIOBJ selected_font = nullptr;
    HGDIOBJ selected_bitmap = nullptr;
};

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

// An uncompressed 1-, 4-, 8-, 24- or 32-bit BMP file decoded to RGBA bytes, rows from the top.
struct BmpImage {
    int width = 0;
    int height = 0;
    std::vector<Uint8> rgba;
};
// False with a short reason in *problem when the bytes are not such a file.
bool decode_bmp(const unsigned char* bytes, std::size_t size, BmpImage* image, const char** problem);
// The embedded BMP resource named by number, decoded; false when there is none or it is
// malformed (then with a line on standard error naming the caller and the resource).
bool load_bmp_resource(const char* caller, LPCSTR name, BmpImage* image);

// A GDI object: a font as requested from CreateFontA (matched only when it is used), or a
// bitmap held as RGBA bytes.
struct Win32GdiObject {
    enum class Kind { font, bitmap } kind = Kind::font;
    // Font request
    int height = 0;          // negative: character height; positive: cell height
    int weight = 0;          // FW_THIN ... FW_BOLD
    bool italic = false;
    DWORD char_set = 0;
    std::string face_name;
    // Bitmap
    BmpImage image;
};

// The font file fontconfig matches to a GDI font request (face, weight, italic), with the face
// index inside it; false when nothing matches.
bool match_font_file(const std::string& face, int weight, bool italic, std::string* file, int* index);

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
// Where the drawing surface lands inside the window, in window pixels (origin top-left).
SDL_Rect presentation_rect(HWND window, int window_width, int window_height);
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
// Takes what waits on the session bus for the desktop's media server, without waiting itself
// (platform/desktop/media_server.cpp).
void serve_media_server();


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
