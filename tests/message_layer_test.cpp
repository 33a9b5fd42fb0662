// The window and message layer as the show relies on it, with real SDL windows on the test
// desktop: messages sent inside CreateWindowExA, DestroyWindow, ShowWindow and CloseWindow, the
// queue and its translation of SDL events, DefWindowProcA, signals and the cursor counter.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "tests/support/message_sequence.h"

#include <csignal>
#include <vector>

namespace {

struct Delivery {
    HWND window;
    UINT message;
    WPARAM wparam;
};
std::vector<Delivery> deliveries;
HWND returned_window = nullptr;  // what CreateWindowExA has returned so far
bool created_before_return = false;
int size_depth = 0;  // nesting of WM_SIZE deliveries
int deepest_size_nesting = 0;

LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    deliveries.push_back({window, message, wparam});
    switch (message) {
    case WM_CREATE: created_before_return = returned_window == nullptr; return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE:
        // Asks for the placement it is being told about, as a handler re-entering ShowWindow does.
        ++size_depth;
        deepest_size_nesting = std::max(deepest_size_nesting, size_depth);
        if (wparam == SIZE_MAXIMIZED) ShowWindow(window, SW_SHOWMAXIMIZED);
        if (wparam == SIZE_MINIMIZED) CloseWindow(window);
        --size_depth;
        return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

// What the procedure has been sent since the last call, in order; the record starts afresh.
MessageSequence take_sent() {
    MessageSequence sent;
    for (const Delivery& d : deliveries) sent.push_back({d.message, d.wparam});
    deliveries.clear();
    return sent;
}

class MessageLayer : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA c = {};
            c.style = CS_OWNDC;
            c.lpfnWndProc = recording_proc;
            c.lpszClassName = "recording";
            ASSERT_NE(RegisterClassA(&c), 0);
            registered = true;
        }
        deliveries.clear();
        returned_window = nullptr;
        created_before_return = false;
        deepest_size_nesting = 0;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND open(DWORD style = WS_OVERLAPPEDWINDOW) {
        RECT r = {0, 0, 320, 240};
        AdjustWindowRectEx(&r, style, FALSE, 0);
        returned_window = CreateWindowExA(0, "recording", "test", style, 0, 0, r.right - r.left,
                                          r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        return returned_window;
    }
    void TearDown() override {
        if (IsWindow(returned_window)) DestroyWindow(returned_window);
    }
    // Takes messages until `wanted` is handed out, dispatching the others; false at the deadline.
    static bool wait_for(UINT wanted, MSG* got, Uint32 deadline_ms = 10000) {
        const Uint32 end = SDL_GetTicks() + deadline_ms;
        while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
            MSG m;
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                SDL_Delay(5);
                continue;
            }
            if (m.message == wanted) {
                *got = m;
                return true;
            }
            DispatchMessageA(&m);
        }
        return false;
    }
};

TEST_F(MessageLayer, CreateSendsWmCreateBeforeReturningAndStartsHidden) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(deliveries.empty());
    EXPECT_EQ(deliveries.front().message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(deliveries.front().window, w);
    EXPECT_TRUE(same_sequence(take_sent(), {{WM_CREATE, 0}}));
    EXPECT_TRUE(created_before_return);
    EXPECT_FALSE(IsWindowVisible(w));
    // The client area is exactly what was asked for, through AdjustWindowRectEx.
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_FALSE(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_BORDERLESS);
}

TEST_F(MessageLayer, DestroySendsWmDestroyAndTheQuitFollowsWhatWasQueued) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    PostMessageA(w, WM_KEYDOWN, VK_SPACE, 0);
    take_sent();
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_TRUE(same_sequence(take_sent(), {{WM_DESTROY, 0}}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(w));  // a stale handle is refused, not used
    // Messages for the destroyed window are gone; WM_QUIT with the code posted comes out.
    MSG m;
    ASSERT_TRUE(wait_for(WM_QUIT, &m));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_TRUE(same_sequence(take_sent(), {}));  // not even the key queued before
}

TEST_F(MessageLayer, PostQuitMessageQueuesBehindWhatIsWaiting) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    PostMessageA(w, WM_KEYDOWN, 'B', 0);
    PostQuitMessage(7);
    MSG first = {}, second = {};
    ASSERT_TRUE(PeekMessageA(&first, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(wait_for(WM_QUIT, &second));
    EXPECT_EQ(first.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(second.wParam, 7u);
}

TEST_F(MessageLayer, DefWindowProcClosesOnWmCloseAndAltF4) {
    const struct {
        UINT message;
        WPARAM wparam;
        bool destroys;
        MessageSequence sent;  // what the window is sent on the way
    } cases[] = {
        {WM_CLOSE, 0, true, {{WM_DESTROY, 0}}},
        {WM_SYSKEYDOWN, VK_F4, true, {{WM_CLOSE, 0}, {WM_DESTROY, 0}}},
        {WM_SYSKEYDOWN, 'X', false, {}},
        {WM_KEYDOWN, VK_F4, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message << " key " << c.wparam);
        HWND w = open();
        ASSERT_NE(w, nullptr);
        take_sent();
        EXPECT_EQ(DefWindowProcA(w, c.message, c.wparam, 0), 0);
        EXPECT_EQ(!IsWindow(w), c.destroys);
        EXPECT_TRUE(same_sequence(take_sent(), c.sent));
        if (IsWindow(w)) DestroyWindow(w);
    }
}

TEST_F(MessageLayer, WmSizeSentInsideShowWindowReentersAndEnds) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    take_sent();
    win32.app_active = false;  // as a program whose window has not been shown yet
    // Each step and what it sends, in order. The handler asks again for the placement it is told
    // about: the nested call changes nothing, sends nothing, and returns. Showing the window
    // activates the program, minimising it deactivates it.
    const struct {
        const char* what;
        void (*act)(HWND);
        MessageSequence sent;
        bool iconic, zoomed;
    } steps[] = {
        {"show: neither placement nor size changes", [](HWND h) { ShowWindow(h, SW_SHOW); },
         {{WM_ACTIVATEAPP, TRUE}}, false, false},
        {"maximise", [](HWND h) { ShowWindow(h, SW_SHOWMAXIMIZED); },
         {{WM_SIZE, SIZE_MAXIMIZED}}, false, true},
        {"minimise", [](HWND h) { CloseWindow(h); },
         {{WM_SIZE, SIZE_MINIMIZED}, {WM_ACTIVATEAPP, FALSE}}, true, false},
        {"minimise again: no change", [](HWND h) { ShowWindow(h, SW_MINIMIZE); }, {}, true, false},
        {"restore", [](HWND h) { ShowWindow(h, SW_RESTORE); },
         {{WM_SIZE, SIZE_RESTORED}, {WM_ACTIVATEAPP, TRUE}}, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(w);
        EXPECT_TRUE(same_sequence(take_sent(), step.sent));
        EXPECT_EQ(IsIconic(w) != FALSE, step.iconic);
        EXPECT_EQ(IsZoomed(w) != FALSE, step.zoomed);
        EXPECT_TRUE(IsWindow(w));
    }
    EXPECT_EQ(deepest_size_nesting, 1);
}

TEST_F(MessageLayer, SdlEventsBecomePostedMessages) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    const struct {
        SDL_Keycode key;
        Uint16 mod;
        Uint8 repeat;
        UINT message;
        WPARAM vk;
    } keys[] = {
        {SDLK_ESCAPE, KMOD_NONE, 0, WM_KEYDOWN, VK_ESCAPE},
        {SDLK_SPACE, KMOD_NONE, 0, WM_KEYDOWN, VK_SPACE},
        {SDLK_UP, KMOD_NONE, 1, WM_KEYDOWN, VK_UP},  // auto-repeat is a WM_KEYDOWN too
        {SDLK_DOWN, KMOD_NONE, 0, WM_KEYDOWN, VK_DOWN},
        {SDLK_b, KMOD_LSHIFT, 0, WM_KEYDOWN, 'B'},
        {SDLK_z, KMOD_CAPS, 0, WM_KEYDOWN, 'Z'},
        {SDLK_F1, KMOD_NONE, 0, WM_KEYDOWN, VK_F1},
        {SDLK_F4, KMOD_LALT, 0, WM_SYSKEYDOWN, VK_F4},
    };
    for (const auto& k : keys) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(w->sdl);
        e.key.state = SDL_PRESSED;
        e.key.repeat = k.repeat;
        e.key.keysym.sym = k.key;
        e.key.keysym.mod = k.mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(w->sdl);
    motion.motion.x = 123;
    motion.motion.y = 201;
    SDL_PushEvent(&motion);
    SDL_Event click = {};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = SDL_GetWindowID(w->sdl);
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.x = 5;
    click.button.y = 6;
    SDL_PushEvent(&click);

    for (const auto& k : keys) {
        SCOPED_TRACE(testing::Message() << "key " << k.key);
        MSG m;
        ASSERT_TRUE(wait_for(k.message, &m));
        EXPECT_EQ(m.hwnd, w);
        EXPECT_EQ(m.wParam, k.vk);
        EXPECT_EQ((m.lParam >> 30) & 1, k.repeat);
    }
    MSG m;
    ASSERT_TRUE(wait_for(WM_MOUSEMOVE, &m));
    EXPECT_EQ(m.lParam, 123 | (201 << 16));
    ASSERT_TRUE(wait_for(WM_RBUTTONDOWN, &m));
    EXPECT_EQ(m.lParam, 5 | (6 << 16));
}

// SDL takes its window's keyboard focus a little after the X server has given it, and keys typed
// in between carry no window. They, and clicks alike, are for the program's one top-level window
// on screen; input for a window that has gone since is for nobody.
TEST_F(MessageLayer, KeysAndClicksWithoutAWindowGoToTheOneWindowOnScreen) {
    HWND gone = open();
    ASSERT_NE(gone, nullptr);
    const Uint32 gone_id = gone->sdl_id;
    DestroyWindow(gone);
    HWND w = open();
    ASSERT_NE(w, nullptr);
    enum class Named { none, own, gone };
    const struct {
        const char* name;
        Named window;
        bool shown;
        bool delivered;
    } cases[] = {
        {"no window, the window on screen", Named::none, true, true},
        {"its own window", Named::own, true, true},
        {"no window, none on screen", Named::none, false, false},
        {"a window that has gone", Named::gone, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(w, c.shown ? SW_SHOW : SW_HIDE);
        const Uint32 id = c.window == Named::own ? w->sdl_id : c.window == Named::gone ? gone_id : 0;
        SDL_Event key = {};
        key.type = SDL_KEYDOWN;
        key.key.windowID = id;
        key.key.state = SDL_PRESSED;
        key.key.keysym.sym = SDLK_ESCAPE;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        SDL_Event click = {};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.windowID = id;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.x = 7;
        click.button.y = 9;
        ASSERT_EQ(SDL_PushEvent(&click), 1);

        std::vector<MSG> input;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_KEYDOWN || m.message == WM_LBUTTONDOWN) input.push_back(m);
            DispatchMessageA(&m);
        }
        if (!c.delivered) {
            EXPECT_TRUE(input.empty());
            continue;
        }
        ASSERT_EQ(input.size(), 2u);
        EXPECT_EQ(input[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(input[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
        EXPECT_EQ(input[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
        EXPECT_EQ(input[1].lParam, 7 | (9 << 16));
        for (const MSG& i : input) EXPECT_EQ(i.hwnd, w);
    }
}

TEST_F(MessageLayer, PointerOverAScaledSurfaceIsMappedBackToSurfacePixels) {
    HWND w = open(WS_POPUP);
    ASSERT_NE(w, nullptr);
    w->scaled_presentation = true;  // as while a GL context draws into its surface
    // A 320 x 240 surface shown in a 1000 x 600 window: 800 x 600, bars of 100 at each side.
    const SDL_Rect r = presentation_rect(w, 1000, 600);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 800);
    EXPECT_EQ(r.h, 600);
    const SDL_Rect tall = presentation_rect(w, 640, 1000);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 260);
    EXPECT_EQ(tall.w, 640);
    EXPECT_EQ(tall.h, 480);
}

TEST_F(MessageLayer, SignalsBecomeWmClose) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        std::raise(signal_number);
        MSG m;
        ASSERT_TRUE(wait_for(WM_CLOSE, &m));
        EXPECT_EQ(m.hwnd, w);
    }
    EXPECT_TRUE(IsWindow(w));  // closing is the window procedure's decision
}

// Started with SIGHUP ignored (nohup), the program outlives its terminal: the ignore stays.
// Otherwise SIGHUP is a request to close like SIGINT and SIGTERM.
TEST_F(MessageLayer, AnInheritedIgnoredSighupStaysIgnored) {
    HWND w = open();
    ASSERT_NE(w, nullptr);
    struct sigaction before[3];
    const int close_signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) sigaction(close_signals[i], nullptr, &before[i]);
    const struct {
        const char* what;
        void (*inherited)(int);
        bool sighup_closes;
    } cases[] = {
        {"started ignoring SIGHUP", SIG_IGN, false},
        {"started with SIGHUP's default", SIG_DFL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::signal(SIGHUP, c.inherited);
        catch_close_signals();
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now = {};
            sigaction(signal_number, nullptr, &now);
            const bool caught = now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL;
            EXPECT_EQ(caught, signal_number != SIGHUP || c.sighup_closes) << "signal " << signal_number;
        }
        std::raise(SIGHUP);
        EXPECT_EQ(win32.pending_signal, c.sighup_closes ? SIGHUP : 0);
        if (c.sighup_closes) {
            MSG m;
            ASSERT_TRUE(wait_for(WM_CLOSE, &m));
            EXPECT_EQ(m.hwnd, w);
        }
    }
    for (int i = 0; i < 3; ++i) sigaction(close_signals[i], &before[i], nullptr);
}

TEST_F(MessageLayer, ShowCursorCountsAndHidesBelowZero) {
    const int start = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    const struct {
        BOOL show;
        int expected;
    } steps[] = {{FALSE, start - 1}, {FALSE, start - 2}, {FALSE, start - 3}, {TRUE, start - 2},
                 {TRUE, start - 1}, {TRUE, start}, {TRUE, start + 1}};
    for (const auto& s : steps) {
        EXPECT_EQ(ShowCursor(s.show), s.expected);
        if (win32.video_started) {
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), s.expected >= 0 ? SDL_ENABLE : SDL_DISABLE);
        }
    }
    while (ShowCursor(FALSE) > start) {
    }
}

}  // namespace
