// What a full-screen 800 x 600 picture looks like on a real screen of any size, seen through
// screenshots of the whole desktop: the picture fills the screen with its 4:3 shape kept, the
// pointer is mapped back to surface pixels, and the desktop mode brings the 800 x 600 window back.
// It takes over the whole screen, so it runs only on a desktop of its own: tests/e2e/window_e2e.sh
// starts it with TAMVISK_OWN_DESKTOP=1 on screens of several sizes; elsewhere it is skipped.
#include <gtest/gtest.h>

#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The whole desktop as ImageMagick's `import` sees it.
bool take_screenshot(Screenshot* shot) {
    FILE* pipe = popen("import -window root -depth 8 ppm:- 2>/dev/null", "r");
    if (!pipe) return false;
    int maxval = 0;
    const bool header = std::fscanf(pipe, "P6 %d %d %d", &shot->width, &shot->height, &maxval) == 3;
    std::fgetc(pipe);
    bool ok = header && maxval == 255;
    if (ok) {
        shot->rgb.resize(static_cast<size_t>(shot->width) * shot->height * 3);
        ok = std::fread(shot->rgb.data(), 1, shot->rgb.size(), pipe) == shot->rgb.size();
    }
    pclose(pipe);
    return ok;
}

struct Colour {
    unsigned char r, g, b;
};
bool near(const unsigned char* p, Colour c) {
    return std::abs(p[0] - c.r) < 40 && std::abs(p[1] - c.g) < 40 && std::abs(p[2] - c.b) < 40;
}

const Colour red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, white = {255, 255, 255},
             black = {0, 0, 0};

// Quadrants of the 800 x 600 surface, as the screen shows them: red top-left, green top-right,
// blue bottom-left, white bottom-right.
void draw_quadrants() {
    glEnable(GL_SCISSOR_TEST);
    const struct {
        int x, y;
        Colour c;
    } quads[] = {{0, 300, red}, {400, 300, green}, {0, 0, blue}, {400, 0, white}};
    for (const auto& q : quads) {
        glScissor(q.x, q.y, 400, 300);
        glClearColor(q.c.r / 255.0f, q.c.g / 255.0f, q.c.b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Where a point of the surface (fractions of its width and height) should be on the screen.
struct Expected {
    SDL_Rect picture;
    int x(double fx) const { return picture.x + static_cast<int>(fx * picture.w); }
    int y(double fy) const { return picture.y + static_cast<int>(fy * picture.h); }
};

bool picture_matches(const Screenshot& s, const Expected& e, std::string* why) {
    const struct {
        double fx, fy;
        Colour c;
    } probes[] = {{0.25, 0.25, red}, {0.75, 0.25, green}, {0.25, 0.75, blue}, {0.75, 0.75, white},
                  {0.01, 0.01, red}, {0.99, 0.99, white}, {0.49, 0.51, blue}, {0.51, 0.49, green}};
    for (const auto& p : probes) {
        if (!near(s.at(e.x(p.fx), e.y(p.fy)), p.c)) {
            *why = "surface point " + std::to_string(p.fx) + "," + std::to_string(p.fy) + " at screen " +
                   std::to_string(e.x(p.fx)) + "," + std::to_string(e.y(p.fy));
            return false;
        }
    }
    // The bars beside or above the picture are black.
    if (e.picture.x >= 4 && !near(s.at(e.picture.x / 2, s.height / 2), black)) {
        *why = "left bar";
        return false;
    }
    if (e.picture.y >= 4 && !near(s.at(s.width / 2, e.picture.y / 2), black)) {
        *why = "top bar";
        return false;
    }
    return true;
}

LRESULT plain_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

bool wait_until(Uint32 deadline_ms, const auto& condition) {
    const Uint32 end = SDL_GetTicks() + deadline_ms;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
        if (condition()) return true;
        SDL_Delay(50);
    }
    return condition();
}

TEST(DisplayScaling, FullScreenPictureKeepsItsShapeAndPointerMapsBack) {
    if (!std::getenv("TAMVISK_OWN_DESKTOP")) {
        GTEST_SKIP() << "switches the screen's display mode, so it runs only on a desktop of its "
                        "own: e2e.window_e2e runs it on desktops of several sizes "
                        "(TAMVISK_OWN_DESKTOP=1)";
    }
    WNDCLASSA c = {};
    c.style = CS_OWNDC;
    c.lpfnWndProc = plain_proc;
    c.lpszClassName = "scaling";
    ASSERT_NE(RegisterClassA(&c), 0);

    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmBitsPerPel = 32;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, "scaling", "scaling", WS_POPUP, 0, 0, 800, 600,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 32;
    pfd.cStencilBits = 1;
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
    HGLRC rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    ShowWindow(window, SW_SHOW);

    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    Expected expected = {presentation_rect(window, desktop.w, desktop.h)};
    std::printf("screen %d x %d: picture at %d,%d size %d x %d\n", desktop.w, desktop.h, expected.picture.x,
                expected.picture.y, expected.picture.w, expected.picture.h);
    EXPECT_TRUE(expected.picture.w == desktop.w || expected.picture.h == desktop.h);

    Screenshot shot;
    std::string why;
    const bool scaled = wait_until(30000, [&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        draw_quadrants();
        SwapBuffers(dc);
        return take_screenshot(&shot) && shot.width == desktop.w && picture_matches(shot, expected, &why);
    });
    EXPECT_TRUE(scaled) << "full-screen picture wrong at " << why;
    // The surface itself is still 800 x 600 and reads back as drawn.
    unsigned char top_left[3];
    glReadPixels(10, 590, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, top_left);
    EXPECT_TRUE(near(top_left, red));

    // The pointer, over the picture and over a bar, in surface pixels.
    const struct {
        int screen_x, screen_y, surface_x, surface_y;
    } pointers[] = {
        {expected.x(0.25), expected.y(0.75), 200, 450},
        {expected.x(0.999), expected.y(0.001), 799, 0},
        {expected.picture.x / 2, expected.y(0.5), 0, 300},
    };
    for (const auto& p : pointers) {
        SCOPED_TRACE(testing::Message() << "screen " << p.screen_x << "," << p.screen_y);
        const std::string move = "xdotool mousemove " + std::to_string(p.screen_x) + " " + std::to_string(p.screen_y);
        ASSERT_EQ(std::system(move.c_str()), 0);
        int x = -1, y = -1;
        const bool seen = wait_until(10000, [&] {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_MOUSEMOVE) {
                    x = m.lParam & 0xFFFF;
                    y = (m.lParam >> 16) & 0xFFFF;
                }
            }
            const double scale = 800.0 / expected.picture.w;  // one screen pixel in surface pixels
            return std::abs(x - p.surface_x) <= scale + 1 && std::abs(y - p.surface_y) <= scale + 1;
        });
        EXPECT_TRUE(seen) << "last WM_MOUSEMOVE at " << x << "," << y;
    }

    // Back to the desktop mode: an ordinary 800 x 600 pop-up at the top-left, unscaled.
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    const Expected unscaled = {{0, 0, 800, 600}};
    const bool restored = wait_until(30000, [&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        draw_quadrants();
        SwapBuffers(dc);
        int w = 0, h = 0;
        SDL_GetWindowSize(window->sdl, &w, &h);
        return w == 800 && h == 600 && take_screenshot(&shot) && picture_matches(shot, unscaled, &why);
    });
    EXPECT_TRUE(restored) << "desktop-mode picture wrong at " << why;

    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
    DestroyWindow(window);
}

}  // namespace
