// Keyboard and mouse commands through the show's own window procedure on a real window: the
// intro filter, the Esc order up to DestroyWindow and the quit message, Space and the mouse
// buttons closing help, the pointer position and where a left click acts. Playback commands run
// the real player over the disk audio driver; their effect is read from the show state.
#include <gtest/gtest.h>

#include <string>

#include "app/input.h"
#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "platform/win32/win32.h"
#include "tests/support/audio_fixtures.h"

namespace {

LPARAM at(int x, int y) { return x | y << 16; }

class Input : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        capture_output_to_disk();
        for (const char* n : {"one.wav", "two.wav", "three.wav"}) {
            const std::string path = scratch_folder() + "/" + n;
            ASSERT_TRUE(write_tone(path, ToneFormat::wav, 44100, 1, 440.0, 2.0)) << path;
            playlist.paths.push_back(path);
            playlist.titles.push_back(n);
        }
        WNDCLASSA c = {};
        c.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        input_message_handler = handle_input_message;
        c.lpfnWndProc = main_window_proc;
        c.lpszClassName = window_class_name;
        ASSERT_NE(RegisterClassA(&c), 0);
    }
    static void TearDownTestSuite() { player::shut_down_player(); }

    // A fresh run: the show's window (windowed, so the desktop keeps its mode), the state as at
    // start-up, the first track playing, nothing queued.
    void SetUp() override {
        player::shut_down_player();
        show = ShowState{};
        device_context = nullptr;
        gl_context = nullptr;
        window = open_display_window(picture_width, picture_height, picture_bits_per_pixel, nullptr,
                                     window_class_name, "Tamvisk", true);
        ASSERT_NE(window, nullptr);
        show.main_window = window;
        player::start_current_track();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
    }

    LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
        return SendMessageA(window, message, wparam, lparam);
    }
    LRESULT key(WPARAM code) { return send(WM_KEYDOWN, code); }

    // The quit message WM_DESTROY posts, if it has been posted.
    static bool quit_posted(WPARAM* code) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message == WM_QUIT) {
                *code = m.wParam;
                return true;
            }
        return false;
    }

    HWND window = nullptr;
};

// What each key does during the intro and after it, on the state a key can change.
TEST_F(Input, KeyTableAndTheIntroFilter) {
    struct Effect {
        int track_index;
        bool stopped, help_visible, panel_hidden;
        float panel_offset;
    };
    struct Case {
        const char* key_name;
        WPARAM code;
        Effect during_intro, after_intro;
    } cases[] = {
        // From: track 1, stopped, help shown, panel hidden, offset 0.
        {"Space", VK_SPACE, {1, true, true, true, 0}, {1, true, false, true, 0}},
        {"Up", VK_UP, {1, true, true, true, 0.001f}, {1, true, true, true, 0.001f}},
        {"Down", VK_DOWN, {1, true, true, true, -0.001f}, {1, true, true, true, -0.001f}},
        {"B", 'B', {1, true, true, true, 0}, {2, true, true, false, 0}},
        {"C", 'C', {1, true, true, true, 0}, {1, true, true, true, 0}},
        {"V", 'V', {1, true, true, true, 0}, {1, true, true, true, 0}},
        {"X", 'X', {1, true, true, true, 0}, {1, false, true, true, 0}},
        {"Z", 'Z', {1, true, true, true, 0}, {0, true, true, false, 0}},
        {"F1", VK_F1, {1, true, true, true, 0}, {1, true, true, true, 0}},
        {"A, not in the table", 'A', {1, true, true, true, 0}, {1, true, true, true, 0}},
    };
    for (const Case& c : cases) {
        for (bool intro : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.key_name << (intro ? " during the intro" : " after it"));
            show.intro_active = intro;
            show.track_index = 1;
            show.stopped = true;
            show.help_visible = true;
            show.panel_hidden = true;
            show.panel_offset = 0;
            EXPECT_EQ(key(c.code), 0);
            const Effect& e = intro ? c.during_intro : c.after_intro;
            EXPECT_EQ(show.track_index, e.track_index);
            EXPECT_EQ(show.stopped, e.stopped);
            EXPECT_EQ(show.help_visible, e.help_visible);
            EXPECT_EQ(show.panel_hidden, e.panel_hidden);
            EXPECT_FLOAT_EQ(show.panel_offset, e.panel_offset);
            EXPECT_FALSE(show.exit_requested);
            EXPECT_TRUE(IsWindow(window));
        }
    }
    // V stops where C only pauses: V's mark is what makes X start the track again.
    show.intro_active = false;
    show.stopped = false;
    key('C');
    EXPECT_FALSE(show.stopped);
    key('V');
    EXPECT_TRUE(show.stopped);
    // F1 opens help, but not during the intro.
    show.help_visible = false;
    show.intro_active = true;
    key(VK_F1);
    EXPECT_FALSE(show.help_visible);
    show.intro_active = false;
    key(VK_F1);
    EXPECT_TRUE(show.help_visible);
}

TEST_F(Input, EscHidesHelpThenStartsTheExitThenEndsTheProgram) {
    show.intro_active = false;
    show.help_visible = true;
    WPARAM code = 99;

    key(VK_ESCAPE);
    EXPECT_FALSE(show.help_visible);
    EXPECT_FALSE(show.exit_requested) << "the first Esc only hides help";
    EXPECT_TRUE(IsWindow(window));

    key(VK_ESCAPE);
    EXPECT_TRUE(show.exit_requested) << "the second starts the exit roll";
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(quit_posted(&code));

    key(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(window)) << "the third ends the program at once";
    ASSERT_TRUE(quit_posted(&code));
    EXPECT_EQ(code, 0u);
}

TEST_F(Input, EscDuringTheIntroEndsAtOnce) {
    show.help_visible = true;  // cannot be shown during the intro; Esc does not stop at it
    key(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(show.exit_requested) << "no exit roll";
    WPARAM code = 99;
    ASSERT_TRUE(quit_posted(&code));
    EXPECT_EQ(code, 0u);
}

TEST_F(Input, PointerIsStoredAsTwoUnsigned16BitHalves) {
    struct Move {
        LPARAM lparam;
        int x, y;
    } moves[] = {
        {at(423, 587), 423, 587},
        {0, 0, 0},
        {static_cast<LPARAM>(0xFFFFFFFFu), 65535, 65535},
        {static_cast<LPARAM>(0x8001'8002u), 0x8002, 0x8001},
    };
    for (const Move& m : moves) {
        show.panel_hidden = true;
        EXPECT_EQ(send(WM_MOUSEMOVE, 0, m.lparam), 0);
        EXPECT_EQ(show.mouse_x, m.x);
        EXPECT_EQ(show.mouse_y, m.y);
        EXPECT_FALSE(show.panel_hidden);
    }
}

// A left click acts where the pointer last moved to, never at the coordinates it carries.
TEST_F(Input, LeftClickHidesHelpAndActsAtTheLastPointerPosition) {
    show.intro_active = false;
    show.help_visible = true;
    send(WM_MOUSEMOVE, 0, at(423, 587));  // over Next
    EXPECT_EQ(send(WM_LBUTTONDOWN, MK_LBUTTON, at(200, 300)), 0);
    EXPECT_FALSE(show.help_visible);
    EXPECT_EQ(show.track_index, 1) << "the same click went on to the Next button";

    send(WM_MOUSEMOVE, 0, at(200, 300));
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(423, 587));
    EXPECT_EQ(show.track_index, 1) << "nothing under the last pointer position";
}

TEST_F(Input, ClickBeforeAnyPointerMoveActsAtTheOrigin) {
    show.intro_active = false;
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(423, 587));
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(5, 595));
    EXPECT_EQ(show.track_index, 0);
    EXPECT_FALSE(show.exit_requested);
    EXPECT_TRUE(show.fullscreen_active);
}

TEST_F(Input, ClicksNeverReachThePanelDuringTheIntroOrTheExitRoll) {
    send(WM_MOUSEMOVE, 0, at(423, 587));
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(423, 587));
    EXPECT_EQ(show.track_index, 0) << "during the intro";

    show.intro_active = false;
    show.exit_requested = true;
    show.help_visible = true;
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(423, 587));
    EXPECT_EQ(show.track_index, 0) << "during the exit roll";
    EXPECT_FALSE(show.help_visible) << "though the click still hides help";
    send(WM_MOUSEMOVE, 0, at(5, 580));
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(5, 580));
    EXPECT_TRUE(show.fullscreen_active) << "minimise is not pressed either";
}

TEST_F(Input, RightClickOnlyHidesHelpAfterTheIntro) {
    send(WM_MOUSEMOVE, 0, at(423, 587));
    show.help_visible = true;
    send(WM_RBUTTONDOWN, MK_RBUTTON, at(423, 587));
    EXPECT_TRUE(show.help_visible) << "during the intro";
    show.intro_active = false;
    send(WM_RBUTTONDOWN, MK_RBUTTON, at(423, 587));
    EXPECT_FALSE(show.help_visible);
    EXPECT_EQ(show.track_index, 0) << "a right click presses no button";
}

}  // namespace
