/*
 * Composes whole frames on a test GL context and checks both the pixels and the values left in the
 * global show state. The fixture makes the context and pictures once for the suite and resets show
 * before each test. A test then sets the fields it needs, calls frame with a playback percentage
 * and reads the result. Levels carry over from frame to frame, so the number and order of calls
 * decide what is expected. The end of the show is seen as a WM_QUIT message in the queue.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "state/show_state.h"
#include "audio/playlist.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32.h"
#include "show/frame_composer.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/picture_fixtures.h"

namespace {

// Pictures chosen so that every layer can be told apart by its pixels.
const Rgb intro_grey{128, 128, 128};
// Three different channels reveal a swapped order, and the dimmed values stay whole: half is 20,
// 80, 40 and 0.9 is 36, 144, 72.
const Rgb background_colour{40, 160, 80};
// Caption A's lettering is a block at x 260-380, y 235-260; caption B's at x 300-500, y 265-280;
// the help sheet's at x 50-350, y 350-450; the exit roll's top 40 rows are lettering.
struct Block {
    int x0, y0, x1, y1;
    // Both ends count as inside, so exit_block's y 0 to 39 is exactly 40 rows.
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
const Block caption_a_block{260, 235, 380, 260};
const Block caption_b_block{300, 265, 500, 280};
const Block help_block{50, 350, 350, 450};
const Block exit_block{0, 0, 799, 39};

class FrameComposer : public ::testing::Test {
protected:
    // One context and one set of pictures for the whole suite: making them is the slow part.
    static void SetUpTestSuite() {
        // SDL reads this when its audio starts, so it has to be set before a device is opened.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        context = new GlTestContext;
        // Textures need a working context; without one, the assertion in SetUp fails each test.
        if (!context->ok()) return;
        TempFolder folder;
        auto plain = [&](int w, int h, Rgb c) {
            return texture_from_picture(folder.path(), w, h, make_picture(w, h, [c](int, int) { return c; }));
        };
        auto lettering = [&](int w, int h, Block b, bool mask) {
            return texture_from_picture(folder.path(), w, h, make_picture(w, h, [b, mask](int x, int y) {
                const bool in = b.contains(x, y);
                // The image is white inside the block and the mask is its inverse. For caption A
                // at (320, 248), in is true: the image gets 255 and the mask 0.
                const std::uint8_t v = (in != mask) ? 255 : 0;
                return Rgb{v, v, v};
            }));
        };
        intro_picture = plain(800, 600, intro_grey);
        caption_a = lettering(800, 600, caption_a_block, false);
        caption_a_mask = lettering(800, 600, caption_a_block, true);
        caption_b = lettering(800, 600, caption_b_block, false);
        caption_b_mask = lettering(800, 600, caption_b_block, true);
        background = plain(800, 600, background_colour);
        panel = plain(800, 600, {0, 0, 0});  // no panel: black image under a white mask
        panel_mask = plain(800, 600, {255, 255, 255});
        help_screen = lettering(800, 600, help_block, false);
        help_mask = lettering(800, 600, help_block, true);
        white_square = plain(128, 128, {255, 255, 255});
        black_square = plain(128, 128, {0, 0, 0});
        exit_image = lettering(800, 1600, exit_block, false);
        exit_mask = lettering(800, 1600, exit_block, true);
        glow_sprite = plain(128, 128, {0, 0, 0});  // sprites and petals add nothing
        particle_sprite = plain(128, 128, {0, 0, 0});
        button_glow.set_texture(glow_sprite);
        particle_glow.set_texture(particle_sprite);
        build_particle_paths();
    }
    static void TearDownTestSuite() { delete context; }

    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        // show is global, so levels, flags and the track index would otherwise leak in from the
        // previous test.
        show = ShowState{};
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        // GL_LEQUAL lets a later layer at the same depth draw over an earlier one, which GL's
        // initial GL_LESS would reject.
        glDepthFunc(GL_LEQUAL);
        drain_messages();
    }

    void frame(float percent) {
        show.progress_percent = percent;
        compose_frame();
    }

    Rgb at(int x, int y) const {
        std::uint8_t rgb[3];
        gl.pixel(x, y, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }

    // Takes messages off the queue up to and including the first WM_QUIT, so a quit is reported
    // once; false means the queue is now empty.
    static bool quit_posted() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message == WM_QUIT) return true;
        return false;
    }
    // A quit left over from an earlier test would otherwise be counted as this test's.
    static void drain_messages() { quit_posted(); }

    static GlTestContext* context;
    // Bound when each test object is constructed, which is after SetUpTestSuite has set the
    // pointer.
    GlTestContext& gl = *context;
};
GlTestContext* FrameComposer::context = nullptr;

void expect_rgb(Rgb got, Rgb want, int tolerance, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(FrameComposer, NothingIsDrawnOrCountedBeforePlaybackHasBegun) {
    glClearColor(0, 0, 0, 0);
    frame(0.0f);
    const std::vector<std::uint8_t> pixels = gl.read_rgb();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
    EXPECT_EQ(show.frame_counter, 0.0f);
    EXPECT_TRUE(show.intro_active);
    EXPECT_EQ(show.intro_picture_level, 0.0f);
}

TEST_F(FrameComposer, CaptionAFadesInAboveItsThresholdDimmingThePictureAroundIt) {
    // A picture already at full level makes the caption the only thing that can darken it.
    show.intro_picture_level = 1.0f;
    frame(3.3f);
    expect_rgb(at(320, 248), intro_grey, 3, "no caption at exactly 3.3 %");
    EXPECT_EQ(show.caption_a_level, 0.2f);

    frame(3.31f);
    // Caption A at level 0.2: the picture outside the lettering at 0.2 of its brightness, the
    // lettering added at 0.2 of white.
    expect_rgb(at(100, 100), {26, 26, 26}, 3, "outside the lettering");
    // 51 is 0.2 of 255 with no grey left beneath it; unmasked, the dimmed picture would add 26 and
    // give 77.
    expect_rgb(at(320, 248), {51, 51, 51}, 3, "the lettering");
    // The frame is drawn at the level it finds and the level is stepped afterwards: drawn at 0.2,
    // left at 0.22.
    EXPECT_FLOAT_EQ(show.caption_a_level, 0.22f);
    EXPECT_EQ(show.caption_b_level, 0.2f);
    EXPECT_TRUE(show.intro_active);
    EXPECT_EQ(show.frame_counter, 2.0f);
}

TEST_F(FrameComposer, IntroLevelsAndDriftStepOncePerFrame) {
    frame(9.0f);
    EXPECT_FLOAT_EQ(show.intro_picture_level, 0.005f);
    EXPECT_FLOAT_EQ(show.caption_a_shift, 0.0025f);
    EXPECT_FLOAT_EQ(show.caption_b_shift, 0.002f);
    EXPECT_FLOAT_EQ(show.caption_b_level, 0.22f);
    // 301 steps of 0.005 would reach 1.505, so the bounds below prove that the level stops rising
    // once it has reached 1.0, overshooting by one step at most.
    for (int i = 0; i < 300; ++i) frame(9.0f);
    EXPECT_GE(show.intro_picture_level, 1.0f);
    EXPECT_LT(show.intro_picture_level, 1.006f);
}

TEST_F(FrameComposer, MainPhaseOpensWithAWhiteFlashAndNeverReturnsToTheIntro) {
    frame(10.31f);
    EXPECT_FALSE(show.intro_active);
    expect_rgb(at(400, 300), {255, 255, 255}, 0, "the flash at level 1.0");
    EXPECT_FLOAT_EQ(show.flash_level, 0.985f);

    // From now on even a low percentage draws the main phase.
    frame(1.0f);
    EXPECT_FALSE(show.intro_active);
    // One more intro frame would have raised this to 0.005.
    EXPECT_EQ(show.intro_picture_level, 0.0f);
}

TEST_F(FrameComposer, WithTheIntroOverALowPercentageDrawsTheMainPhase) {
    show.intro_active = false;
    // Just below zero is where a finished flash comes to rest, so no white covers the layers under
    // test.
    show.flash_level = -0.005f;
    frame(1.0f);
    expect_rgb(at(400, 100), background_colour, 3, "the background");
}

TEST_F(FrameComposer, FlashFadesOverSixtySevenFrames) {
    show.intro_active = false;
    int flashed = 0;
    for (int i = 0; i < 100; ++i) {
        // Read before the frame, because the frame draws with this level and then lowers it.
        const bool drawn = show.flash_level > 0;
        frame(50.0f);
        flashed += drawn;
    }
    // Each frame takes 0.015 off 1.0: after 66 frames 0.01 is left, so a 67th is drawn and ends at
    // -0.005.
    EXPECT_EQ(flashed, 67);
    EXPECT_NEAR(show.flash_level, -0.005, 0.001);
    expect_rgb(at(400, 100), background_colour, 3, "after the flash");
}

TEST_F(FrameComposer, HelpDimsOverFiveFramesAndClosingItRestoresTheBackdrop) {
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.help_visible = true;
    // Two frames more than the dimming takes, to show that the level then holds near 0.5 instead
    // of falling further.
    for (int i = 0; i < 7; ++i) frame(50.0f);
    EXPECT_LE(show.help_backdrop_level, 0.5f);
    EXPECT_GT(show.help_backdrop_level, 0.49f);
    expect_rgb(at(200, 400), {255, 255, 255}, 3, "the help sheet's lettering");
    expect_rgb(at(600, 100), {20, 80, 40}, 3, "the scene dimmed to half");

    show.help_visible = false;
    frame(50.0f);
    EXPECT_EQ(show.help_backdrop_level, 1.0f);
    expect_rgb(at(600, 100), background_colour, 3, "the scene at full brightness");
}

TEST_F(FrameComposer, ExitRollCoversHelpAndEndsTheShowAfter675Frames) {
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.help_visible = true;
    show.exit_requested = true;
    frame(50.0f);
    // The first frame of the roll shows the picture's top 80 rows at the bottom of the screen.
    expect_rgb(at(400, 540), {255, 255, 255}, 5, "the roll's first lettering");
    // This point lies inside help_block and would be white if the sheet were drawn. The backdrop
    // has made its first step, to 0.9 of the background.
    expect_rgb(at(200, 400), {36, 144, 72}, 3, "no help sheet, only the dimmed scene");
    EXPECT_FALSE(quit_posted());

    int frames = 1;
    bool quit = false;
    // The limit of 1000 ends the loop if no quit is ever posted.
    while (!quit && frames < 1000) {
        frame(50.0f);
        ++frames;
        quit = quit_posted();
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(frames, 675);
    EXPECT_GE(show.exit_shift, 0.5f);
    EXPECT_LT(show.exit_shift, 0.503f);
}

// Minimised, nothing is drawn and the show rests, but a roll that has begun (or begins, by the
// desktop's Quit) ends the show after as many frames as on screen.
TEST_F(FrameComposer, UnseenFramesRestTheShowButFinishTheExitRoll) {
    show.intro_active = false;
    show.flash_level = -0.005f;
    const ShowState before = show;
    // More frames than the 675 a whole roll takes, so a roll advancing by mistake would have
    // posted its quit by now.
    for (int i = 0; i < 1000; ++i) step_unseen_frame();
    EXPECT_FALSE(quit_posted());
    EXPECT_EQ(show.exit_shift, before.exit_shift);
    EXPECT_EQ(show.frame_counter, before.frame_counter);
    EXPECT_EQ(show.marquee_x, before.marquee_x);

    show.exit_requested = true;
    frame(50.0f);  // the roll's first frame on screen, then the window is minimised
    // The frame drawn on screen counts as the first, leaving 674 unseen ones.
    int frames = 1;
    bool quit = false;
    while (!quit && frames < 1000) {
        step_unseen_frame();
        ++frames;
        quit = quit_posted();
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(frames, 675) << "as many as on screen";
}

TEST_F(FrameComposer, TrackEndDrawsTheFrameThenStartsTheNextTrack) {
    playlist.paths = {"music/missing-one.ogg", "music/missing-two.ogg"};
    playlist.titles = {"One", "Two"};
    show.intro_active = false;
    show.flash_level = -0.005f;
    // At 100 % the frame is still drawn with the old track's state; only then does the index move
    // from 0 to 1.
    frame(100.0f);
    expect_rgb(at(400, 100), background_colour, 3, "the frame is drawn");
    EXPECT_EQ(show.track_index, 1);
    EXPECT_EQ(show.frame_counter, 1.0f);
    // playlist is global too and SetUp does not reset it.
    playlist = Playlist{};
}

}  // namespace
