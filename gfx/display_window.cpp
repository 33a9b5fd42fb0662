// The show's display mode, window, window procedure and GL context, and the GL view operations.
// Depends on platform/win32, platform/wgl, GL/GLU and the show state; the input messages go to
// the handler start-up installs, so this layer knows nothing of the commands.
// Results of Win32 and GL calls are not tested: a failed mode switch leaves an 800 x 600 pop-up,
// a failed context leaves a window that shows nothing while sound and input go on.
#include "gfx/display_window.h"

#include "state/show_state.h"
#include "platform/desktop/desktop.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

GlWindow* gl_window = new GlWindow;

DEVMODEA saved_display_mode = {};
HDC device_context = nullptr;
HGLRC gl_context = nullptr;
PIXELFORMATDESCRIPTOR pixel_format_descriptor = {};
WNDPROC input_message_handler = nullptr;

// The steps WM_SIZE and WM_ACTIVATEAPP share once the panel's minimise button has left full
// screen: the mode asked for again and the window maximised. False when nothing was to be done.
static bool return_to_fullscreen(HWND window) {
    if (show.fullscreen_active) return false;
    reenter_fullscreen_mode();
    ShowWindow(window, SW_SHOWMAXIMIZED);
    // Set only now: a WM_SIZE sent from inside that ShowWindow still finds it false.
    show.fullscreen_active = true;
    return true;
}

LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        attach_gl_context(window);
        return 0;
    case WM_DESTROY:
        restore_desktop_mode();
        ShowCursor(TRUE);
        release_gl_context(window);
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (return_to_fullscreen(window)) {
            CloseWindow(window);
            SetFocus(window);
        }
        return 0;
    case WM_ACTIVATEAPP:
        return_to_fullscreen(window);
        return 0;
    case WM_KEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_DROPFILES:
    case WM_MOUSEWHEEL:
    case WM_APPCOMMAND:
    case WM_COPYDATA:
    case DESKTOP_VOLUME_MESSAGE:
        return input_message_handler ? input_message_handler(window, message, wparam, lparam) : 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

HWND open_display_window(int width, int height, int bits, HINSTANCE instance, LPCSTR class_name,
                         LPCSTR title, bool windowed) {
    if (!windowed) {
        std::memset(&saved_display_mode, 0, sizeof saved_display_mode);
        saved_display_mode.dmSize = sizeof saved_display_mode;
        saved_display_mode.dmPelsWidth = static_cast<DWORD>(width);
        saved_display_mode.dmPelsHeight = static_cast<DWORD>(height);
        saved_display_mode.dmBitsPerPel = static_cast<DWORD>(bits);
        saved_display_mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        ChangeDisplaySettingsA(&saved_display_mode, CDS_FULLSCREEN);
    }
    DWORD ex_style, style;
    if (windowed) {
        ex_style = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    } else {
        ex_style = WS_EX_APPWINDOW;
        style = WS_POPUP;
        ShowCursor(FALSE);
    }
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    return CreateWindowExA(ex_style, class_name, title, style, 0, 0, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
}

void restore_desktop_mode() { ChangeDisplaySettingsA(nullptr, 0); }

void reenter_fullscreen_mode() { ChangeDisplaySettingsA(&saved_display_mode, CDS_FULLSCREEN); }

void attach_gl_context(HWND window) {
    if (!device_context) device_context = GetDC(window);
    GlWindow::apply_pixel_format(device_context, 32, 32);
    if (!gl_context) {
        gl_context = wglCreateContext(device_context);
        wglMakeCurrent(device_context, gl_context);
        // The frame pacer is the show's only clock: a swap that waited for the monitor would
        // make its speed the monitor's refresh rate.
        wglSwapIntervalEXT(0);
    }
    GlWindow::apply_gl_defaults();
}

void release_gl_context(HWND window) {
    wglMakeCurrent(device_context, nullptr);
    wglDeleteContext(gl_context);
    ReleaseDC(window, device_context);
}

void GlWindow::apply_pixel_format(HDC dc, int colour_bits, int depth_bits) {
    std::memset(&pixel_format_descriptor, 0, sizeof pixel_format_descriptor);
    pixel_format_descriptor.nSize = sizeof pixel_format_descriptor;
    pixel_format_descriptor.nVersion = 1;
    pixel_format_descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pixel_format_descriptor.iPixelType = PFD_TYPE_RGBA;
    pixel_format_descriptor.cColorBits = static_cast<BYTE>(colour_bits);
    pixel_format_descriptor.cDepthBits = static_cast<BYTE>(depth_bits);
    pixel_format_descriptor.cStencilBits = 1;
    pixel_format_descriptor.iLayerType = PFD_MAIN_PLANE;
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pixel_format_descriptor), &pixel_format_descriptor);
}

void GlWindow::apply_gl_defaults() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
}

void GlWindow::set_perspective(float width, float height, float fov) {
    set_perspective_region(0.0f, 0.0f, width, height, fov);
}

void GlWindow::set_perspective_region(float x, float y, float width, float height, float fov) {
    if (height == 0.0f) height = 1.0f;
    glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, width / height, 0.1f, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void enable_sphere_map(int texture) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
}

void disable_texgen() {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
}
