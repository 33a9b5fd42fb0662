// The title marquee in a real Mesa context with the real outline font, under the title slot's
// projection as the frame composer sets it: the scroll and its restart by title length, track
// changes, titles drawn literally, the ride with the panel, and an empty playlist.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "state/show_state.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "show/title_marquee.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/font_test_suite.h"

namespace {

class TitleMarquee : public FontTestSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(context->ok());
        show = ShowState{};
        playlist = Playlist{};
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);  // as the show runs: texture 0 must not darken the letters
        glDisable(GL_BLEND);
        slot_view();
    }
    void TearDown() override { playlist = Playlist{}; }
    // What the composer does before it calls the marquee.
    static void slot_view() {
        glLoadIdentity();
        GlWindow::set_perspective_region(192, 7, 173, 13, 45);
        glLoadIdentity();
    }
    static void set_titles(std::vector<std::string> titles) {
        playlist.paths.assign(titles.size(), "music/none.ogg");
        playlist.titles = std::move(titles);
    }
    static GLint get_int(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // Pixels of the slot (columns 192-364, rows 580-592 from the top) in the letters' colour.
    static int lettering_pixels() {
        const std::vector<std::uint8_t> frame = context->read_rgb();
        int count = 0;
        for (int y = 580; y <= 592; ++y)
            for (int x = 192; x <= 364; ++x) {
                const std::uint8_t* p = &frame[(static_cast<size_t>(y) * 800 + x) * 3];
                if (std::abs(p[0] - 204) <= 2 && std::abs(p[1] - 204) <= 2 && std::abs(p[2] - 230) <= 2)
                    ++count;
            }
        return count;
    }
};

}  // namespace

// The title restarts from 8 once marquee_x falls below -(length x char width): width 0.8 up to
// 20 characters, 0.5 beyond. The step is -0.04; the start values land just either side. Only the
// 255 characters that are drawn count, so a longer title never leaves the slot empty.
TEST_F(TitleMarquee, RestartsBelowALimitSetByTheTitleLength) {
    struct Case {
        size_t length;
        float start;
        float after;  // 8 for a restart
        float char_width;
    };
    const Case cases[] = {
        {20, -15.95f, -15.99f, 0.8f}, {20, -15.97f, 8.0f, 0.8f},
        {21, -10.45f, -10.49f, 0.5f}, {21, -10.47f, 8.0f, 0.5f},
        {0, 0.05f, 0.01f, 0.8f},      {0, 0.03f, 8.0f, 0.8f},
        {1, 7.0f, 6.96f, 0.8f},       {255, -127.47f, 8.0f, 0.5f},
        {300, -127.45f, -127.49f, 0.5f}, {300, -127.47f, 8.0f, 0.5f},
        {10000, -127.47f, 8.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters from " << c.start);
        set_titles({std::string(c.length, 'e')});
        show.marquee_x = c.start;
        slot_view();
        draw_title_marquee();
        EXPECT_NEAR(show.marquee_x, c.after, 1e-5f);
        EXPECT_EQ(show.marquee_char_width, c.char_width);
    }
}

// Landing exactly on the limit does not restart.
TEST_F(TitleMarquee, LandingOnTheLimitDoesNotRestart) {
    set_titles({std::string(20, 'e')});
    show.marquee_step = -0.5f;  // exact in binary, so the limit is met exactly
    show.marquee_x = -15.5f;
    draw_title_marquee();
    EXPECT_EQ(show.marquee_x, -16.0f);
}

// A new track's title goes on from where the old one was, and its own length sets the limit at
// once: at -1.58 a 2-character title would restart, the 21-character one does not.
TEST_F(TitleMarquee, TrackChangeKeepsThePosition) {
    set_titles({"ab", std::string(21, 'e')});
    show.marquee_x = 3.0f;
    draw_title_marquee();
    show.track_index = 1;
    slot_view();
    draw_title_marquee();
    EXPECT_NEAR(show.marquee_x, 2.92f, 1e-5f);

    show.marquee_x = -1.58f;
    slot_view();
    draw_title_marquee();
    EXPECT_NEAR(show.marquee_x, -1.62f, 1e-5f);
}

// Per-cent signs and other directives in a title are drawn as they stand: the marquee calls
// exactly the lists of the title's bytes.
TEST_F(TitleMarquee, TitleIsDrawnLiterally) {
    const std::string title = "100% %s %d %n %%";
    set_titles({title});
    show.marquee_x = -5.0f;
    const Feedback drawn = capture_feedback([] { draw_title_marquee(); });
    slot_view();
    const Feedback bytes = capture_feedback([&] {
        glTranslatef(-5.0f, -0.4f, -1.1f);
        glListBase(outline_font.list_base);
        glCallLists(static_cast<GLsizei>(title.size()), GL_UNSIGNED_BYTE, title.data());
        glListBase(0);
    });
    ASSERT_FALSE(bytes.polygons.empty());
    EXPECT_EQ(drawn.raw, bytes.raw);
}

// Shown, the letters sit in the slot in their light blue-grey; with the panel away they sink
// out of it. Either way the marquee leaves the state the rest of the frame expects.
TEST_F(TitleMarquee, RidesWithThePanelAndLeavesTheStateItPromises) {
    set_titles({"MMMMMMMMMMMMMMMMMMMM"});
    for (float offset : {0.0f, -0.045f}) {
        SCOPED_TRACE(testing::Message() << "panel_offset " << offset);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        show.panel_offset = offset;
        show.marquee_x = -5.0f;
        slot_view();
        draw_title_marquee();
        if (offset == 0.0f)
            EXPECT_GT(lettering_pixels(), 200);
        else
            EXPECT_EQ(lettering_pixels(), 0);

        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), 0);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

// With no playlist entry at track_index there is no title: nothing is drawn, no title is looked
// up, and the marquee stands still.
TEST_F(TitleMarquee, NoEntryDrawsNothing) {
    struct Case {
        std::vector<std::string> titles;
        int track_index;
    };
    const Case cases[] = {{{}, 0}, {{"One", "Two"}, 2}, {{"One"}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.titles.size() << " titles, track " << c.track_index);
        set_titles(c.titles);
        show.track_index = c.track_index;
        show.marquee_x = 2.0f;
        slot_view();
        const Feedback drawn = capture_feedback([] { draw_title_marquee(); });
        EXPECT_TRUE(drawn.raw.empty());
        EXPECT_EQ(show.marquee_x, 2.0f);
        EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    }
}
