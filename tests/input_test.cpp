// Keyboard, mouse and desktop commands through the show's own window procedure on a real window:
// the intro filter, the Esc order up to DestroyWindow and the quit message, Space and the mouse
// buttons closing help, the pointer position and where a left click acts, the application
// commands, the volume steps and a file handed over to be played. Playback commands run
// the real player over the disk audio driver; their effect is read from the show state.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/input.h"
#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "platform/desktop/desktop.h"
#include "platform/sound/bass.h"
#include "platform/win32/win32.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/show_window_class.h"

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
        ASSERT_TRUE(register_show_window_class());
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

// The desktop's commands (media keys, the media controls) as WM_APPCOMMAND: each acts as its key,
// with the key's intro filter; Play/Pause pauses what plays and plays what does not.
TEST_F(Input, AppCommandsActAsTheirKeys) {
    struct Case {
        const char* name;
        int command;
        WPARAM key;
    } cases[] = {
        {"Play", APPCOMMAND_MEDIA_PLAY, 'X'},          {"Pause", APPCOMMAND_MEDIA_PAUSE, 'C'},
        {"Stop", APPCOMMAND_MEDIA_STOP, 'V'},          {"Next", APPCOMMAND_MEDIA_NEXTTRACK, 'B'},
        {"Previous", APPCOMMAND_MEDIA_PREVIOUSTRACK, 'Z'},
    };
    for (const Case& c : cases) {
        for (bool intro : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (intro ? " during the intro" : " after it"));
            struct Seen {
                int track_index;
                bool stopped, panel_hidden, playing;
            } by_key, by_command;
            for (Seen* seen : {&by_key, &by_command}) {
                player::shut_down_player();
                show.track_index = 1;
                player::start_current_track();
                show.intro_active = intro;
                show.stopped = true;
                show.panel_hidden = true;
                if (seen == &by_key)
                    EXPECT_EQ(key(c.key), 0);
                else
                    EXPECT_EQ(send(WM_APPCOMMAND, WPARAM(window), MAKELPARAM(0, c.command | FAPPCOMMAND_OEM)), TRUE);
                *seen = {show.track_index, show.stopped, show.panel_hidden, player::playing()};
            }
            EXPECT_EQ(by_command.track_index, by_key.track_index);
            EXPECT_EQ(by_command.stopped, by_key.stopped);
            EXPECT_EQ(by_command.panel_hidden, by_key.panel_hidden);
            EXPECT_EQ(by_command.playing, by_key.playing);
        }
    }
    show.intro_active = false;
    show.stopped = false;
    ASSERT_TRUE(player::playing());
    const LPARAM play_pause = MAKELPARAM(0, APPCOMMAND_MEDIA_PLAY_PAUSE | FAPPCOMMAND_KEY);
    send(WM_APPCOMMAND, WPARAM(window), play_pause);
    EXPECT_FALSE(player::playing()) << "Play/Pause while playing pauses (C)";
    EXPECT_FALSE(show.stopped);
    send(WM_APPCOMMAND, WPARAM(window), play_pause);
    EXPECT_TRUE(player::playing()) << "and while paused plays on (X)";
    show.intro_active = true;
    send(WM_APPCOMMAND, WPARAM(window), play_pause);
    EXPECT_TRUE(player::playing()) << "but not during the intro";
}

// Quit from the desktop leaves as Esc does, without stopping at help: the exit roll after the
// intro (the end at once when the roll runs already), the end at once during it.
TEST_F(Input, QuitLeavesAsEscWould) {
    const LPARAM quit = MAKELPARAM(0, APPCOMMAND_CLOSE | FAPPCOMMAND_OEM);
    WPARAM code = 99;
    show.intro_active = false;
    show.help_visible = true;
    send(WM_APPCOMMAND, WPARAM(window), quit);
    EXPECT_TRUE(show.exit_requested) << "the exit roll starts, help shown or not";
    EXPECT_TRUE(IsWindow(window));
    send(WM_APPCOMMAND, WPARAM(window), quit);
    EXPECT_FALSE(IsWindow(window)) << "during the roll: the end at once";
    ASSERT_TRUE(quit_posted(&code));

    window = open_display_window(picture_width, picture_height, picture_bits_per_pixel, nullptr,
                                 window_class_name, "Tamvisk", true);
    show = ShowState{};
    show.main_window = window;
    send(WM_APPCOMMAND, WPARAM(window), quit);
    EXPECT_FALSE(IsWindow(window)) << "during the intro: the end at once";
    EXPECT_FALSE(show.exit_requested);
    ASSERT_TRUE(quit_posted(&code));
}

// The volume in 5 % steps from the + and - keys (main row and keypad), the wheel (whole notches;
// a fine turn waits for the rest) and the volume commands, during the intro too, within 0..1.
TEST_F(Input, VolumeStepsByFivePercent) {
    const auto wheel = [&](int delta) { send(WM_MOUSEWHEEL, WPARAM(WORD(short(delta))) << 16, 0); };
    const auto command = [&](int c) { send(WM_APPCOMMAND, WPARAM(window), MAKELPARAM(0, c | FAPPCOMMAND_KEY)); };
    BASS_SetVolume(1.0f);
    show.intro_active = true;
    key(VK_SUBTRACT);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.95f);
    key(VK_OEM_MINUS);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.90f);
    show.intro_active = false;
    wheel(-WHEEL_DELTA);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.85f);
    wheel(-WHEEL_DELTA / 2);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.85f) << "half a notch";
    wheel(-WHEEL_DELTA / 2);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.80f) << "and the other half";
    command(APPCOMMAND_VOLUME_UP);
    key(VK_ADD);
    key(VK_OEM_PLUS);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.95f);
    wheel(3 * WHEEL_DELTA);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 1.0f) << "held at full";
    BASS_SetVolume(0.37f);  // as the desktop may set it
    command(APPCOMMAND_VOLUME_DOWN);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.30f) << "back onto the 5 % steps";
    for (int i = 0; i < 10; ++i) key(VK_SUBTRACT);
    EXPECT_FLOAT_EQ(BASS_GetVolume(), 0.0f) << "held at silence";
    BASS_SetVolume(1.0f);
}

// A file handed over (the desktop's OpenUri) plays as a list of its own, as a file named on the
// command line would; one that cannot be played leaves the list and what plays as they were;
// anything but a path is not taken.
TEST_F(Input, HandedOverFilePlaysAsAListOfItsOwn) {
    const Playlist kept = playlist;
    const std::string other = scratch_folder() + "/other.wav";
    ASSERT_TRUE(write_tone(other, ToneFormat::wav, 44100, 1, 660.0, 1.0));
    const std::string not_audio = scratch_folder() + "/notes.txt";
    FILE* f = std::fopen(not_audio.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a sound\n", f);
    std::fclose(f);
    const auto hand_over = [&](std::uintptr_t kind, const std::string& path) {
        COPYDATASTRUCT data = {kind, DWORD(path.size() + 1), const_cast<char*>(path.c_str())};
        return send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    // Named as music, but nothing in them is audio: an empty file and a picture.
    const std::string empty = scratch_folder() + "/empty.ogg";
    std::fclose(std::fopen(empty.c_str(), "w"));
    const std::string picture = scratch_folder() + "/picture.ogg";
    f = std::fopen(picture.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 1, 16, f);
    std::fclose(f);
    show.intro_active = false;
    show.track_index = 2;
    const HSTREAM playing = show.stream;

    const struct {
        std::uintptr_t kind;
        std::string path;
        LRESULT answer;
    } refused[] = {
        {OPEN_FILE_COPYDATA, not_audio, OPEN_FILE_NOTHING_PLAYABLE},
        {OPEN_FILE_COPYDATA, empty, OPEN_FILE_NONE_OPENS},
        {OPEN_FILE_COPYDATA, picture, OPEN_FILE_NONE_OPENS},
        {OPEN_FILE_COPYDATA + 1, other, OPEN_FILE_NOT_TAKEN},  // not a file to open
    };
    for (const auto& r : refused) {
        EXPECT_EQ(hand_over(r.kind, r.path), r.answer) << r.path;
        EXPECT_EQ(playlist.paths, kept.paths) << r.path;
        EXPECT_EQ(show.track_index, 2) << r.path;
        EXPECT_EQ(show.stream, playing) << r.path;
        EXPECT_TRUE(player::playing()) << r.path << ": what played plays on";
    }
    // While the exit roll runs the show is ending: a file handed over changes nothing, as a drop.
    show.exit_requested = true;
    EXPECT_EQ(hand_over(OPEN_FILE_COPYDATA, other), OPEN_FILE_SHOW_ENDING);
    EXPECT_EQ(playlist.paths, kept.paths);
    show.exit_requested = false;

    show.stopped = true;
    show.panel_hidden = true;
    EXPECT_EQ(hand_over(OPEN_FILE_COPYDATA, other), OPEN_FILE_PLAYS);
    EXPECT_EQ(playlist.paths, std::vector<std::string>{other});
    EXPECT_EQ(playlist.titles, std::vector<std::string>{"other"}) << "its name without the extension";
    EXPECT_EQ(show.track_index, 0);
    EXPECT_FALSE(show.stopped);
    EXPECT_FALSE(show.panel_hidden);
    EXPECT_TRUE(player::playing());
    playlist = kept;
}
