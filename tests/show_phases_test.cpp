// The show's phases where the loop meets the world: a window minimised in the intro or the exit
// roll, files dropped or handed over in either, and a change of track before the next one is
// queued. Each case drives the real loop's frames (run_frame) on the show's own window with its
// pictures, the real input handler and the real player over the disk audio driver, so what is
// asserted is the phase, the frames drawn and what is heard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/win_main.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "gfx/texture_loader.h"
#include "platform/desktop/desktop.h"
#include "platform/win32/win32.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"
#include "state/show_state.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/show_window_class.h"

namespace {

// Three tracks told apart by their tones, and a file that is none of them. The first is short,
// so that it ends within a case, yet its intro (its first 10.3 %, 0.6 s) outlasts a frame on a
// busy machine; so does the second's, which a case must catch from a minimised window.
struct Tone {
    const char* name;
    double hz;
    double seconds;
};
const Tone list_tones[] = {{"one.wav", 330.0, 6.0}, {"two.wav", 440.0, 12.0}, {"three.wav", 550.0, 4.0}};
const Tone new_tones[] = {{"new-one.wav", 880.0, 4.0}, {"new-two.wav", 990.0, 4.0}};
// In place of the first track where a case acts within the intro: an intro of 6.2 s, which the
// first frame does not outlast even on a machine loaded many times over.
const Tone long_first = {"long-one.wav", 330.0, 60.0};

// A roll of 674 steps of 0.003 from -1.52 to 0.5, then the frame that ends the show.
constexpr int exit_roll_frames = 675;

class ShowPhases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        capture = capture_output_to_disk();
        for (const Tone& t : list_tones) ASSERT_TRUE(write_tone(path_of(t), ToneFormat::wav, 44100, 1, t.hz, t.seconds));
        for (const Tone& t : new_tones) ASSERT_TRUE(write_tone(path_of(t), ToneFormat::wav, 44100, 1, t.hz, t.seconds));
        ASSERT_TRUE(write_tone(path_of(long_first), ToneFormat::wav, 44100, 1, long_first.hz, long_first.seconds));
        ASSERT_TRUE(register_show_window_class());
    }
    static std::string path_of(const Tone& t) { return scratch_folder() + "/" + t.name; }

    // The show's window with its pictures and font, shown, and the show started on it.
    void SetUp() override {
        device_context = nullptr;  // the last case's window took its context with it
        gl_context = nullptr;
        window = open_display_window(picture_width, picture_height, picture_bits_per_pixel, nullptr,
                                     window_class_name, "Tamvisk", true);
        ASSERT_NE(window, nullptr);
        DragAcceptFiles(window, TRUE);
        create_outline_font();
        load_embedded_textures();
        button_glow.set_texture(glow_sprite);
        particle_glow.set_texture(particle_sprite);
        build_particle_paths();
        start_show();
    }
    void TearDown() override {
        player::shut_down_player();
        if (IsWindow(window)) {
            delete_outline_font();
            DestroyWindow(window);
        }
    }
    // The show as start-up leaves it, on the window on screen: the list's first track (or
    // `first` in its place) playing, the intro about to be drawn.
    void start_show(const Tone& first = list_tones[0]) {
        player::shut_down_player();
        show = ShowState{};
        show.main_window = window;
        playlist = Playlist{};
        for (const Tone& t : list_tones) {
            const Tone& track = &t == list_tones ? first : t;
            playlist.paths.push_back(path_of(track));
            playlist.titles.push_back(track.name);
        }
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
        ASSERT_FALSE(IsIconic(window));
        player::start_current_track();
        ASSERT_NE(show.stream, 0u);
        pump();
    }
    // Each case of a table on a show just started; the first has the one SetUp started.
    void fresh_show(bool first) {
        if (!first) start_show();
    }

    // The loop's messages, as run_main_loop handles them; true once the quit message came.
    bool pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return true;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        return false;
    }
    // Frames of the loop until `done`, at most `seconds`; false if it never came or the show quit.
    bool frames_until(const std::function<bool()>& done, double seconds = 60.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || pump()) return false;
            run_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void past_the_intro() {
        ASSERT_TRUE(frames_until([] { return !show.intro_active; })) << "the intro never ended";
    }
    void minimise() {
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(window));
    }

    LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
        return SendMessageA(window, message, wparam, lparam);
    }
    // Files dropped on the window as the desktop drops them, the drop's message handled.
    void drop(const std::vector<std::string>& paths) {
        SDL_Window* sdl = SDL_GL_GetCurrentWindow();  // the show's context is current on its window
        ASSERT_NE(sdl, nullptr);
        const auto push = [&](Uint32 type, const char* file) {
            SDL_Event e = {};
            e.type = type;
            e.drop.windowID = SDL_GetWindowID(sdl);
            e.drop.file = file ? SDL_strdup(file) : nullptr;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        };
        push(SDL_DROPBEGIN, nullptr);
        for (const std::string& p : paths) push(SDL_DROPFILE, p.c_str());
        push(SDL_DROPCOMPLETE, nullptr);
        pump();
    }
    // A file handed over by the desktop's Open; the window's answer.
    LRESULT open(const std::string& path) {
        COPYDATASTRUCT data = {OPEN_FILE_COPYDATA, DWORD(path.size() + 1), const_cast<char*>(path.c_str())};
        return send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    // The tones heard from capture frame `from` on, one per tenth of a second that holds a tone.
    std::vector<int> heard_since(std::size_t from) const {
        const std::vector<float> samples = read_capture(capture, from);
        std::vector<int> tones;
        const std::size_t piece = 4410;
        for (std::size_t first = 0; first + piece <= samples.size() / 2; first += piece) {
            double level = 0;
            for (std::size_t i = first; i < first + piece; ++i) level = std::max(level, double(std::fabs(samples[2 * i])));
            if (level > 0.1) tones.push_back(int(std::lround(tone_frequency(samples, first, piece) / 10.0) * 10));
        }
        return tones;
    }
    static bool holds(const std::vector<int>& tones, int hz) {
        for (int t : tones)
            if (std::abs(t - hz) <= 20) return true;
        return false;
    }

    static std::string capture;
    HWND window = nullptr;
};
std::string ShowPhases::capture;

// A drop and the desktop's Open act in the main scene only: during the intro they wait as the
// track keys do, and during the exit roll the show is ending. Either way nothing changes, the
// music plays on, and standard error (and, for Open, the answer) says why.
TEST_F(ShowPhases, NewMusicWaitsForTheMainSceneAndIsRefusedInTheRoll) {
    const std::string other = path_of(new_tones[0]);
    const struct {
        const char* name;
        bool in_roll;
        bool by_drop;
        LRESULT answer;    // Open's answer
        const char* said;  // a drop's line on standard error
    } cases[] = {
        {"a drop in the intro", false, true, 0, "tamvisk: drop: 1 dropped name not taken: the intro is running"},
        {"an Open in the intro", false, false, OPEN_FILE_INTRO_RUNNING, nullptr},
        {"a drop in the exit roll", true, true, 0, "tamvisk: drop: 1 dropped name not taken: the show is ending"},
        {"an Open in the exit roll", true, false, OPEN_FILE_SHOW_ENDING, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_show(c.in_roll ? list_tones[0] : long_first);
        ASSERT_TRUE(frames_until([] { return show.frame_counter >= 1; })) << "the intro's first frame";
        ASSERT_TRUE(show.intro_active) << "the first frame drawn was already past the intro";
        if (c.in_roll) {
            past_the_intro();
            send(WM_KEYDOWN, VK_ESCAPE);
            ASSERT_TRUE(show.exit_requested);
        }
        const HSTREAM playing = show.stream;
        const int track = show.track_index;
        const std::size_t mark = captured_frames(capture);
        testing::internal::CaptureStderr();
        if (c.by_drop) {
            drop({other});
        } else {
            EXPECT_EQ(open(other), c.answer);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }

        EXPECT_EQ(show.intro_active, !c.in_roll) << "the phase stays";
        EXPECT_EQ(show.stream, playing);
        EXPECT_EQ(show.track_index, track);
        EXPECT_EQ(playlist.paths.size(), std::size(list_tones)) << "the playlist stays";
        const std::size_t later = captured_frames(capture) + 44100 / 2;
        ASSERT_TRUE(frames_until([&] { return captured_frames(capture) > later; }));
        EXPECT_TRUE(player::playing());
        EXPECT_FALSE(holds(heard_since(mark), 880)) << "the new file was heard";
    }
}

// Minimised in the exit roll, or asked to quit while minimised: the roll runs its course unseen
// and the show ends after as many frames as on screen, nothing drawn meanwhile.
TEST_F(ShowPhases, AnExitRollEndsTheShowWhileMinimised) {
    const struct {
        const char* name;
        bool esc_first;  // Esc with the window on screen, one frame of the roll drawn, then minimised
    } cases[] = {{"Esc, then minimised", true}, {"Quit while minimised", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_show(&c == cases);
        past_the_intro();
        int frames = 0;
        if (c.esc_first) {
            send(WM_KEYDOWN, VK_ESCAPE);
            run_frame();
            ++frames;
            minimise();
        } else {
            minimise();
            send(WM_APPCOMMAND, WPARAM(window), MAKELPARAM(0, APPCOMMAND_CLOSE | FAPPCOMMAND_OEM));
        }
        ASSERT_TRUE(show.exit_requested);
        const float drawn = show.frame_counter;
        bool quit = false;
        while (!quit && frames < 2 * exit_roll_frames) {
            quit = pump();
            if (quit) break;
            run_frame();
            ++frames;
        }
        EXPECT_TRUE(quit) << "the show did not end";
        EXPECT_EQ(frames, exit_roll_frames) << "as many frames as on screen";
        EXPECT_EQ(show.frame_counter, drawn) << "nothing drawn while minimised";
        EXPECT_TRUE(player::playing()) << "the music plays to the end";
    }
}

// The intro belongs to the first track: minimised in it while that track ends, the show comes
// back in the main scene over the second, not with the intro over its opening.
TEST_F(ShowPhases, TheIntroEndsWithTheFirstTrackThoughNothingWasDrawn) {
    ASSERT_TRUE(frames_until([] { return show.frame_counter >= 1; }));
    ASSERT_TRUE(show.intro_active);
    minimise();
    const float drawn = show.frame_counter;
    const std::size_t mark = captured_frames(capture);
    ASSERT_TRUE(frames_until([] { return show.track_index == 1 && show.progress_stream == show.stream &&
                                         show.progress_percent > 0 && show.progress_percent < 10.3f; }))
        << "the second track never began";
    EXPECT_EQ(show.frame_counter, drawn) << "nothing drawn while minimised";
    EXPECT_FALSE(show.intro_active) << "the first track played past the intro unseen";

    ShowWindow(window, SW_RESTORE);
    ASSERT_FALSE(IsIconic(window));
    const float flash = show.flash_level;
    run_frame();
    EXPECT_EQ(show.frame_counter, drawn + 1) << "the frame back on screen is drawn";
    EXPECT_LT(show.flash_level, flash) << "the main scene, opening with its flash";
    EXPECT_FALSE(show.intro_active);
    const std::size_t later = captured_frames(capture) + 44100 / 2;
    ASSERT_TRUE(frames_until([&] { return captured_frames(capture) > later; }));
    EXPECT_TRUE(holds(heard_since(mark), 440)) << "the second track is heard";
}

// After a change of track by key, drop or Open, the first frame still holds the old track's
// percentage: the next track is queued only once the new one has itself played halfway, and the
// first frame of the new one is drawn, not left black.
TEST_F(ShowPhases, TheNextTrackIsQueuedHalfwayThroughTheTrackNowPlaying) {
    const std::vector<std::string> dropped = {path_of(new_tones[0]), path_of(new_tones[1])};
    const struct {
        const char* name;
        std::function<void()> change;
        int track;  // the track that then plays
        int queued;  // the track queued behind it
    } cases[] = {
        {"B", [this] { send(WM_KEYDOWN, 'B'); }, 1, 2},
        {"Z", [this] { send(WM_KEYDOWN, 'Z'); }, 2, 0},
        {"a drop", [&] { drop(dropped); }, 0, 1},
        {"an Open", [&] { EXPECT_EQ(open(dropped[0]), OPEN_FILE_PLAYS); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_show(&c == cases);
        past_the_intro();
        ASSERT_TRUE(frames_until([] { return show.progress_percent >= 60.0f; }));
        ASSERT_EQ(show.track_index, 0);
        const HSTREAM before = show.stream;
        c.change();
        ASSERT_NE(show.stream, before) << "the track changed";
        EXPECT_EQ(show.track_index, c.track);
        const float drawn = show.frame_counter;
        run_frame();
        EXPECT_EQ(show.frame_counter, drawn + 1) << "the first frame of the new track is drawn";
        EXPECT_EQ(show.next_stream, 0u) << "queued at once, on the old track's percentage";
        EXPECT_EQ(show.next_track_index, -1);
        ASSERT_TRUE(frames_until([] { return show.next_track_index >= 0; })) << "never queued";
        EXPECT_EQ(show.progress_stream, show.stream);
        EXPECT_GE(show.progress_percent, 50.0f) << "queued before the new track's halfway mark";
        EXPECT_EQ(show.next_track_index, c.queued);
        EXPECT_NE(show.next_stream, 0u);
    }
}

}  // namespace
