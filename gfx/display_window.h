// The show's display: the optional full-screen switch to 800 x 600 x 32, the one window and its
// procedure, the GL context bound to it with the default GL state, and the small view operations
// the frame code calls (perspective over the window or a region, sphere-map texgen on and off).
// Depends on platform/win32, platform/wgl, GL/GLU and the show state. Draws nothing itself.
#pragma once

#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"

// The picture: the surface every frame is drawn into, the display mode a full-screen start asks
// for, and the vertical field of view of the full-window projection.
constexpr int picture_width = 800;
constexpr int picture_height = 600;
constexpr int picture_bits_per_pixel = 32;
constexpr double field_of_view = 61.8;  // degrees
// The class of the show's window, registered by start-up with main_window_proc.
constexpr const char* window_class_name = "klasa_okna";

// The GL view operations, grouped; the object has no fields. One instance, `gl_window`, is made
// before WinMain runs and deleted at shutdown; the operations do not depend on it.
class GlWindow {
public:
    static void apply_pixel_format(HDC dc, int colour_bits, int depth_bits);
    static void apply_gl_defaults();
    // Viewport (0, 0, width, height) and a perspective of `fov` degrees vertically.
    static void set_perspective(float width, float height, float fov);
    // Viewport (x, y, width, height), counted from the window's bottom-left corner.
    static void set_perspective_region(float x, float y, float width, float height, float fov);
};
extern GlWindow* gl_window;

extern DEVMODEA saved_display_mode;                    // filled in a full-screen start only
extern HDC device_context;                             // the window's own DC; frames are presented to it
extern HGLRC gl_context;                               // the one rendering context
extern PIXELFORMATDESCRIPTOR pixel_format_descriptor;  // as last passed to SetPixelFormat

// Opens the show's window (hidden); switches the display mode first unless `windowed`. The GL
// context is current when it returns. Null if the window could not be made.
HWND open_display_window(int width, int height, int bits, HINSTANCE instance, LPCSTR class_name,
                         LPCSTR title, bool windowed);
LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Where main_window_proc hands WM_KEYDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN,
// WM_MOUSEWHEEL, WM_APPCOMMAND and WM_COPYDATA: the keyboard, mouse and desktop commands, installed by start-up before the window exists. While it is
// null those messages are taken and ignored.
extern WNDPROC input_message_handler;
void restore_desktop_mode();
void reenter_fullscreen_mode();
void attach_gl_context(HWND window);
void release_gl_context(HWND window);
// Sphere-map texture coordinates on, with `texture` bound; and all generation off again.
void enable_sphere_map(int texture);
void disable_texgen();
