// The show's window, procedure and GL context over the real platform layer on the test desktop:
// windowed and full-screen starts, drawing into the 800 x 600 surface, the WM_DESTROY ending,
// and the return to full screen after the panel's minimise button.
#include <gtest/gtest.h>

#include "state/show_state.h"
#include "app/win_main.h"
#include "gfx/display_window.h"
#include "platform/win32/win32_internal.h"
#include "show/frame_composer.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

namespace {

std::vector<bool> flag_at_each_size;  // fullscreen_active as each WM_SIZE arrived

LRESULT counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE) flag_at_each_size.push_back(show.fullscreen_active);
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
            c.lpszClassName = "klasa_okna";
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
        window = open_display_window(800, 600, 32, nullptr, "klasa_okna", "Tamvisk", windowed);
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

// After the panel's minimise button, the next WM_SIZE or WM_ACTIVATEAPP re-enters full screen
// and maximises; the WM_SIZE that maximising sends still finds the flag false and minimises the
// window again. Either way the nesting ends with the window minimised and the flag set.
TEST_F(DisplayWindow, ReentryAfterMinimiseButtonEndsMinimised) {
    for (UINT message : {static_cast<UINT>(WM_SIZE), static_cast<UINT>(WM_ACTIVATEAPP)}) {
        SCOPED_TRACE(message);
        SetUp();
        ASSERT_NE(open(false), nullptr);
        ShowWindow(window, SW_SHOW);

        restore_desktop_mode();  // the minimise button
        ShowWindow(window, SW_MINIMIZE);
        show.fullscreen_active = false;
        EXPECT_TRUE(IsIconic(window));
        EXPECT_EQ(win32.mode_width, 0);
        flag_at_each_size.clear();

        SendMessageA(window, message, message == WM_ACTIVATEAPP ? TRUE : SIZE_RESTORED, 0);
        EXPECT_TRUE(show.fullscreen_active);
        EXPECT_TRUE(IsIconic(window));
        EXPECT_EQ(win32.mode_width, 800);  // the full-screen mode is asked for again
        ASSERT_FALSE(flag_at_each_size.empty());
        if (message == WM_ACTIVATEAPP) {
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
