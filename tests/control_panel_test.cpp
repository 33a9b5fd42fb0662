// The control panel: what a click does at the edges of each box and in the gaps between them
// (with the real player over the disk audio driver), the hover glow rendered with Mesa and read
// back, and the panel's slide away after 2000 shown frames and back again.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/input.h"
#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "platform/sound/bass.h"
#include "show/control_panel.h"
#include "show/glow_sprite.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/wait_until.h"

namespace {

// ---- Clicks ---------------------------------------------------------------------------------

enum class Action { none, exit, minimise, previous, next, pause, play };

const char* name(Action a) {
    switch (a) {
    case Action::none: return "nothing";
    case Action::exit: return "exit";
    case Action::minimise: return "minimise";
    case Action::previous: return "previous";
    case Action::next: return "next";
    case Action::pause: return "pause";
    case Action::play: return "play";
    }
    return "?";
}

class PanelClicks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        capture_output_to_disk();
        for (const char* n : {"one.wav", "two.wav", "three.wav"}) {
            const std::string path = scratch_folder() + "/" + n;
            ASSERT_TRUE(write_tone(path, ToneFormat::wav, 44100, 1, 440.0, 20.0)) << path;
            playlist.paths.push_back(path);
            playlist.titles.push_back(n);
        }
    }
    static void TearDownTestSuite() { player::shut_down_player(); }

    // The middle track playing, with `stopped` set as after the V key, so that a click on Play
    // shows itself by restarting the track.
    void SetUp() override {
        player::shut_down_player();
        show = ShowState{};
        show.intro_active = false;
        show.track_index = 1;
        player::start_current_track();
        show.stopped = true;
        ASSERT_TRUE(output_runs());
    }
    void TearDown() override { restore_desktop_mode(); }

    static bool output_runs() {
        player::sample_progress();
        const float from = show.progress_percent;
        return wait_until([from] {
            player::sample_progress();
            return show.progress_percent > from;
        });
    }
    // The position stands still. What was already under way as the output halted may still be
    // counted, so it is read after a first moment and then must not move at all: a running
    // output would have moved it by 1.5 % of the 20-second track in the 0.3 s watched.
    static bool output_halted() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        player::sample_progress();
        const float held = show.progress_percent;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player::sample_progress();
        return show.progress_percent == held;
    }
};

TEST_F(PanelClicks, EachPointActsOnTheBoxItLiesIn) {
    struct Click {
        int x, y;
        Action action;
    } clicks[] = {
        // Exit, bounds inclusive, and just outside.
        {0, 590, Action::exit}, {12, 599, Action::exit}, {13, 595, Action::none},
        {6, 589, Action::none},
        // Minimise starts at x = 1; the exit box begins below it at y = 590.
        {0, 580, Action::none}, {1, 577, Action::minimise}, {10, 583, Action::minimise},
        {11, 580, Action::none}, {5, 576, Action::none}, {5, 584, Action::none},
        // The transport boxes and the gaps between them.
        {374, 587, Action::none}, {375, 580, Action::previous}, {385, 595, Action::previous},
        {386, 587, Action::none}, {389, 587, Action::none}, {390, 580, Action::play},
        {400, 595, Action::play}, {401, 587, Action::none}, {402, 587, Action::pause},
        {413, 595, Action::pause}, {414, 587, Action::none}, {417, 587, Action::none},
        {418, 580, Action::next}, {428, 595, Action::next}, {429, 587, Action::none},
        {400, 579, Action::none}, {400, 596, Action::none},
        // Far from every box, and the click a mouse never moved would make.
        {200, 300, Action::none}, {0, 0, Action::none},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") " << name(c.action));
        SetUp();
        const HSTREAM stream = show.stream;
        panel_click(c.x, c.y);
        EXPECT_EQ(show.exit_requested, c.action == Action::exit);
        EXPECT_EQ(show.fullscreen_active, c.action != Action::minimise);
        const int track = c.action == Action::previous ? 0 : c.action == Action::next ? 2 : 1;
        EXPECT_EQ(show.track_index, track);
        EXPECT_EQ(show.stopped, c.action != Action::play);
        // Previous, Next and Play each start a stream; nothing else does.
        const bool new_stream =
            c.action == Action::previous || c.action == Action::next || c.action == Action::play;
        EXPECT_EQ(show.stream != stream, new_stream);
        if (c.action == Action::pause)
            EXPECT_TRUE(output_halted());
        else
            EXPECT_TRUE(output_runs());
    }
}

// A hidden panel still takes clicks, and Previous and Next bring it back.
TEST_F(PanelClicks, HiddenPanelActsAndComesBackOnATrackChange) {
    show.panel_hidden = true;
    panel_click(423, 587);
    EXPECT_EQ(show.track_index, 2);
    EXPECT_FALSE(show.panel_hidden);
    show.panel_hidden = true;
    panel_click(395, 587);  // Play restarts the track but leaves the panel away
    EXPECT_FALSE(show.stopped);
    EXPECT_TRUE(show.panel_hidden);
}

// ---- Glow ----------------------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

class PanelGlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new GlTestContext;
        if (!context->ok()) return;
        // A white sprite: the glow then shows as a square of exactly its colour.
        std::vector<unsigned char> white(16 * 16 * 3, 255);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, white.data());
        button_glow.set_texture(texture);
    }
    static void TearDownTestSuite() { delete context; }

    void SetUp() override {
        ASSERT_TRUE(context->ok());
        show = ShowState{};
    }

    // One frame with only the glows, drawn as the composer calls them, read back.
    std::vector<std::uint8_t> glow_frame(int x, int y, float frame_counter) {
        show.frame_counter = frame_counter;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        GlWindow::set_perspective(picture_width, picture_height, field_of_view);
        draw_button_glows(x, y);
        return context->read_rgb();
    }

    // The box around every lit pixel; empty (count 0) when nothing is lit.
    struct Lit {
        int count = 0, x0 = 800, y0 = 600, x1 = -1, y1 = -1;
        Rgb brightest{0, 0, 0};
        double centre_x() const { return (x0 + x1 + 1) / 2.0; }
        double centre_y() const { return (y0 + y1 + 1) / 2.0; }
    };
    static Lit lit(const std::vector<std::uint8_t>& rgb) {
        Lit l;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const std::uint8_t* p = &rgb[(y * 800 + x) * 3];
                if (p[0] + p[1] + p[2] == 0) continue;
                ++l.count;
                l.x0 = std::min(l.x0, x);
                l.y0 = std::min(l.y0, y);
                l.x1 = std::max(l.x1, x);
                l.y1 = std::max(l.y1, y);
                if (p[1] > l.brightest.g) l.brightest = {p[0], p[1], p[2]};
            }
        return l;
    }

    static GlTestContext* context;
};
GlTestContext* PanelGlow::context = nullptr;

// At frame 0 the glow is a square of 0.001 units, about 5 pixels, centred on its button.
TEST_F(PanelGlow, HoverDrawsOneGlowOnTheButtonUnderThePointer) {
    struct Hover {
        const char* button;
        int x, y;
        double centre_x, centre_y;
    } hovers[] = {
        {"exit", 5, 595, 5.5, 593},      {"minimise", 5, 580, 5.5, 581},
        {"previous", 380, 587, 381, 587}, {"play", 395, 587, 394.5, 587},
        {"pause", 409, 587, 409, 587},    {"next", 423, 587, 423, 587},
    };
    for (const Hover& h : hovers) {
        SCOPED_TRACE(h.button);
        const Lit l = lit(glow_frame(h.x, h.y, 0.0f));
        ASSERT_GT(l.count, 0);
        EXPECT_LE(l.x1 - l.x0 + 1, 7);
        EXPECT_LE(l.y1 - l.y0 + 1, 7);
        EXPECT_NEAR(l.centre_x(), h.centre_x, 1.5);
        EXPECT_NEAR(l.centre_y(), h.centre_y, 1.5);
        // The sprite's white times the glow colour (0.3, 0.7, 0.4), added to black.
        EXPECT_NEAR(l.brightest.r, 77, 2);
        EXPECT_NEAR(l.brightest.g, 179, 2);
        EXPECT_NEAR(l.brightest.b, 102, 2);
        GLfloat modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(lit(glow_frame(200, 300, 0.0f)).count, 0) << "no button under the pointer";
    EXPECT_EQ(lit(glow_frame(389, 587, 0.0f)).count, 0) << "between Previous and Play";
}

// The size is sin(frame x 0.1) x 0.005 + 0.001 units, about 5013 pixels per unit: 30 pixels at
// the top of the swing, nothing where the sine is -0.2, and a mirrored 20 pixels at the bottom.
TEST_F(PanelGlow, PulseGrowsVanishesAndComesBackMirrored) {
    const double pi = std::acos(-1.0);
    struct Pulse {
        const char* when;
        float frame;
        int side;  // pixels; 0: nothing drawn
    } pulses[] = {
        {"top of the swing", static_cast<float>(pi / 2 / 0.1), 30},
        {"sine at -0.2", static_cast<float>((pi + std::asin(0.2)) / 0.1), 0},
        {"bottom of the swing", static_cast<float>(3 * pi / 2 / 0.1), 20},
    };
    for (const Pulse& p : pulses) {
        SCOPED_TRACE(p.when);
        const Lit l = lit(glow_frame(423, 587, p.frame));
        if (p.side == 0) {
            EXPECT_EQ(l.count, 0);
            continue;
        }
        EXPECT_NEAR(l.x1 - l.x0 + 1, p.side, 2);
        EXPECT_NEAR(l.y1 - l.y0 + 1, p.side, 2);
        EXPECT_NEAR(l.centre_x(), 423, 1.5);
        EXPECT_NEAR(l.centre_y(), 587, 1.5);
    }
}

// ---- Slide ---------------------------------------------------------------------------------

class PanelSlide : public ::testing::Test {
protected:
    void SetUp() override { show = ShowState{}; }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) update_panel_slide();
    }
};

TEST_F(PanelSlide, HidesOnThe2001stShownFrame) {
    frames(2000);
    EXPECT_EQ(show.idle_frames, 2000);
    EXPECT_FALSE(show.panel_hidden);
    EXPECT_EQ(show.panel_offset, 0.0f);
    frames(1);
    EXPECT_TRUE(show.panel_hidden);
    EXPECT_EQ(show.idle_frames, 0);
    EXPECT_FLOAT_EQ(show.panel_offset, -0.001f) << "the first step down in the same frame";
}

TEST_F(PanelSlide, SlidesDownToTheFloorAndStaysWithTheCountStill) {
    frames(2001);
    int steps = 1;
    while (show.panel_offset > -0.045) {
        frames(1);
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(steps, 46);
    EXPECT_NEAR(show.panel_offset, -0.046, 1e-6);
    const float floor = show.panel_offset;
    frames(500);
    EXPECT_EQ(show.panel_offset, floor);
    EXPECT_EQ(show.idle_frames, 0) << "the count stands still while hidden";
    EXPECT_TRUE(show.panel_hidden);
}

// A mouse move brings the panel back, climbing to a hair above 0, and the count runs on from
// where it stood; it does not start again.
TEST_F(PanelSlide, MouseMoveBringsItBackWithoutRestartingTheCount) {
    frames(2001 + 45);
    handle_input_message(nullptr, WM_MOUSEMOVE, 0, 100 | 100 << 16);
    EXPECT_FALSE(show.panel_hidden);
    int steps = 0;
    while (show.panel_offset < 0) {
        frames(1);
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(steps, 46);
    EXPECT_GE(show.panel_offset, 0.0f);
    EXPECT_LT(show.panel_offset, 1e-6f);
    EXPECT_EQ(show.idle_frames, 46);
}

TEST_F(PanelSlide, MouseMoveAt1500ChangesNothing) {
    frames(1500);
    handle_input_message(nullptr, WM_MOUSEMOVE, 0, 200 | 300 << 16);
    EXPECT_EQ(show.idle_frames, 1500);
    frames(500);
    EXPECT_FALSE(show.panel_hidden);
    frames(1);
    EXPECT_TRUE(show.panel_hidden) << "501 frames after the move, as without it";
}

TEST_F(PanelSlide, OffsetRaisedAboveRestStaysWhileShown) {
    for (int i = 0; i < 3; ++i) handle_input_message(nullptr, WM_KEYDOWN, VK_UP, 0);
    const float raised = show.panel_offset;
    EXPECT_NEAR(raised, 0.003, 1e-6);
    frames(2000);
    EXPECT_EQ(show.panel_offset, raised);
    frames(1);
    EXPECT_LT(show.panel_offset, raised) << "until the panel slides away";
}

}  // namespace
