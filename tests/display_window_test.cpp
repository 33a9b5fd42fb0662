// The show's window, procedure and GL context over the real platform layer on the test desktop:
// windowed and full-screen starts, drawing into the 800 x 600 surface, the WM_DESTROY ending,
// and the return to full screen after the panel's minimise button.
#include <gtest/gtest.h>

#include "state/show_state.h"
#include "app/win_main.h"
#include "gfx/display_window.h"
#include "platform/win32/win32_internal.h"
#include "show/frame_composer.h"
#include "tests/support/message_sequence.h"
#include "tests/support/wait_until.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL_syswm.h>

#include <cstdio>

#include <cstring>
#include <vector>

namespace {

std::vector<bool> flag_at_each_size;  // fullscreen_active as each WM_SIZE arrived
MessageSequence sent;                 // every message the procedure was given, in order

LRESULT counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE) flag_at_each_size.push_back(show.fullscreen_active);
    sent.push_back({message, wparam});
    return main_window_proc(window, message, wparam, lparam);
}

class DisplayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA c = {};
            c.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
            c.lpfnWndProc = counting_proc;
            c.lpszClassName = window_class_name;
            ASSERT_NE(RegisterClassA(&c), 0);
            registered = true;
        }
        // The program opens one window per run; each case here is such a run.
        device_context = nullptr;
        gl_context = nullptr;
        std::memset(&saved_display_mode, 0, sizeof saved_display_mode);
        show.fullscreen_active = true;
        flag_at_each_size.clear();
    }
    HWND open(bool windowed) {
        window = open_display_window(picture_width, picture_height, picture_bits_per_pixel, nullptr,
                                     window_class_name, "Tamvisk", windowed);
        return window;
    }
    // Ends the run the usual way: DestroyWindow, then the loop returns WM_QUIT.
    MSG close_and_run_loop() {
        EXPECT_TRUE(DestroyWindow(window));
        return run_main_loop();
    }
    HWND window = nullptr;
};

TEST_F(DisplayWindow, WindowedStartHasCurrentContextAndDecoratedClientArea) {
    const int cursor_before = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    ASSERT_NE(open(true), nullptr);
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor_before);  // a windowed start leaves the cursor alone
    ShowCursor(FALSE);

    EXPECT_EQ(device_context, GetDC(window));
    ASSERT_NE(gl_context, nullptr);
    EXPECT_EQ(saved_display_mode.dmSize, 0);
    EXPECT_EQ(pixel_format_descriptor.nSize, 40);
    EXPECT_EQ(pixel_format_descriptor.dwFlags, 0x25u);
    EXPECT_EQ(pixel_format_descriptor.cColorBits, 32);
    EXPECT_EQ(pixel_format_descriptor.cDepthBits, 32);
    EXPECT_EQ(pixel_format_descriptor.cStencilBits, 1);

    const Uint32 flags = SDL_GetWindowFlags(window->sdl);
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    // The context is current, with the defaults, on an 800 x 600 surface with depth and stencil.
    GLint viewport[4], depth_bits = 0, stencil_bits = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
    EXPECT_GE(depth_bits, 24);
    EXPECT_GE(stencil_bits, 1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Presenting never waits for the monitor: the frame pacer alone sets the show's speed.
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);

    // A frame drawn into the surface reads back before and after it is presented.
    ShowWindow(window, SW_SHOW);
    compose_frame();
    glEnable(GL_SCISSOR_TEST);
    glScissor(100, 50, 10, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    for (int presented = 0; presented < 2; ++presented) {
        SCOPED_TRACE(presented ? "after SwapBuffers" : "before SwapBuffers");
        unsigned char inside[3], outside[3];
        glReadPixels(105, 55, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, inside);
        glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, outside);
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[1], 0);
        EXPECT_EQ(outside[0], 0);
        if (!presented) {
            EXPECT_TRUE(SwapBuffers(device_context));
        }
    }
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);  // presenting leaves the program's GL state as it was
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const MSG quit = close_and_run_loop();
    EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(quit.wParam, 0u);
}

TEST_F(DisplayWindow, FullScreenStartSwitchesAndWmDestroyRestores) {
    const int cursor_before = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    ASSERT_NE(open(false), nullptr);
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor_before - 1);  // hidden once for full screen
    ShowCursor(FALSE);

    EXPECT_EQ(saved_display_mode.dmSize, 148);
    EXPECT_EQ(saved_display_mode.dmFields, 0x1C0000u);
    EXPECT_EQ(saved_display_mode.dmPelsWidth, 800u);
    EXPECT_EQ(saved_display_mode.dmPelsHeight, 600u);
    EXPECT_EQ(saved_display_mode.dmBitsPerPel, 32u);
    EXPECT_EQ(saved_display_mode.dmDisplayFrequency, 0u);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_BORDERLESS);
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(window->scaled_presentation);

    const MSG quit = close_and_run_loop();
    EXPECT_EQ(quit.wParam, 0u);
    EXPECT_EQ(win32.mode_width, 0);  // WM_DESTROY went back to the desktop mode
    EXPECT_EQ(ShowCursor(TRUE) - 1, cursor_before);  // and raised the counter again
    ShowCursor(FALSE);
}

// A frame of the surface: black, with one red 10 x 10 square at (100, 50) from the bottom-left.
void draw_marked_frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(100, 50, 10, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

bool red_at(int x, int y) {
    unsigned char rgb[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 0;
}

// One pixel of what the window shows on the desktop, x and y from its top-left corner.
bool window_shows_red(HWND window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    char command[160];
    std::snprintf(command, sizeof command, "import -window 0x%lx -crop 1x1+%d+%d -depth 8 rgb:- 2>/dev/null",
                  static_cast<unsigned long>(info.info.x11.window), x, y);
    FILE* pipe = popen(command, "r");
    if (!pipe) return false;
    unsigned char rgb[3] = {};
    const bool read = std::fread(rgb, 1, 3, pipe) == 3;
    pclose(pipe);
    return read && rgb[0] > 240 && rgb[1] < 16 && rgb[2] < 16;
}

GLint framebuffer_binding() {
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return binding;
}

// The drawable as it is once the window manager has answered a resize.
bool drawable_becomes(HWND window, int width, int height) {
    return wait_until([&] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window->sdl, &w, &h);
        return w == width && h == height;
    });
}

// An 800 x 600 drawable is drawn straight, with no copy; a window resized to another size gets
// the surface scaled onto it, starting with the frame that was being drawn straight when the size
// changed; back at 800 x 600 it is drawn straight again. glReadPixels after SwapBuffers reads the
// surface throughout, and the pointer is mapped as the picture is placed.
TEST_F(DisplayWindow, DrawsStraightAt800x600AndScalesOtherwise) {
    ASSERT_NE(open(true), nullptr);
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(drawable_becomes(window, 800, 600));
    EXPECT_TRUE(window->scaled_presentation);
    EXPECT_EQ(framebuffer_binding(), 0);  // straight into the window's back buffer

    draw_marked_frame();
    EXPECT_TRUE(SwapBuffers(device_context));
    EXPECT_EQ(framebuffer_binding(), 0);
    EXPECT_TRUE(red_at(105, 55));
    EXPECT_FALSE(red_at(95, 55));

    // Wider than the surface: the picture is centred, 100 pixels of black either side.
    SDL_SetWindowSize(window->sdl, 1000, 600);
    ASSERT_TRUE(drawable_becomes(window, 1000, 600));
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "drawn straight, presented scaled" : "drawn off-screen");
        draw_marked_frame();
        EXPECT_TRUE(SwapBuffers(device_context));
        EXPECT_NE(framebuffer_binding(), 0);  // the next frame goes off-screen
        EXPECT_TRUE(red_at(105, 55));      // the surface, as presented
        // What the window shows, in X's rows from the top: the square 100 pixels to the right.
        EXPECT_TRUE(wait_until([&] { return window_shows_red(window, 205, 544); }));
        EXPECT_FALSE(window_shows_red(window, 105, 544));
    }
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window->sdl_id;
    motion.motion.x = 150;
    motion.motion.y = 20;
    SDL_PushEvent(&motion);
    MSG message = {};
    ASSERT_TRUE(wait_until([&] {
        return PeekMessageA(&message, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE) != FALSE;
    }));
    EXPECT_EQ(message.lParam, 50 | (20 << 16));  // 150 in the window is 50 on the surface

    SDL_SetWindowSize(window->sdl, 800, 600);
    ASSERT_TRUE(drawable_becomes(window, 800, 600));
    draw_marked_frame();
    EXPECT_TRUE(SwapBuffers(device_context));
    EXPECT_EQ(framebuffer_binding(), 0);  // straight again
    EXPECT_TRUE(red_at(105, 55));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(close_and_run_loop().wParam, 0u);
}

// After the panel's minimise button, the next WM_SIZE or WM_ACTIVATEAPP re-enters full screen
// and maximises; the WM_SIZE that maximising sends still finds the flag false and minimises the
// window again. Either way the nesting ends with the window minimised and the flag set.
TEST_F(DisplayWindow, ReentryAfterMinimiseButtonEndsMinimised) {
    const struct {
        UINT message;
        WPARAM wparam;
        MessageSequence sent;  // the message itself first, then all it leads to
    } cases[] = {
        {WM_SIZE, SIZE_RESTORED,
         {{WM_SIZE, SIZE_RESTORED}, {WM_SIZE, SIZE_MAXIMIZED}, {WM_ACTIVATEAPP, TRUE},
          {WM_SIZE, SIZE_MINIMIZED}, {WM_ACTIVATEAPP, FALSE}}},
        {WM_ACTIVATEAPP, TRUE,
         {{WM_ACTIVATEAPP, TRUE}, {WM_SIZE, SIZE_MAXIMIZED}, {WM_ACTIVATEAPP, TRUE},
          {WM_SIZE, SIZE_MINIMIZED}, {WM_ACTIVATEAPP, FALSE}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SetUp();
        ASSERT_NE(open(false), nullptr);
        ShowWindow(window, SW_SHOW);

        restore_desktop_mode();  // the minimise button
        ShowWindow(window, SW_MINIMIZE);
        show.fullscreen_active = false;
        EXPECT_TRUE(IsIconic(window));
        EXPECT_EQ(win32.mode_width, 0);
        flag_at_each_size.clear();
        sent.clear();

        SendMessageA(window, c.message, c.wparam, 0);
        EXPECT_TRUE(same_sequence(sent, c.sent));
        EXPECT_TRUE(show.fullscreen_active);
        EXPECT_TRUE(IsIconic(window));
        EXPECT_EQ(win32.mode_width, 800);  // the full-screen mode is asked for again
        ASSERT_FALSE(flag_at_each_size.empty());
        if (c.message == WM_ACTIVATEAPP) {
            EXPECT_FALSE(flag_at_each_size.front());
        }
        EXPECT_LE(flag_at_each_size.size(), 3u);

        // With the flag set, restoring the window is only a restore.
        ShowWindow(window, SW_RESTORE);
        EXPECT_FALSE(IsIconic(window));
        EXPECT_TRUE(show.fullscreen_active);
        EXPECT_EQ(close_and_run_loop().wParam, 0u);
    }
}

}  // namespace
