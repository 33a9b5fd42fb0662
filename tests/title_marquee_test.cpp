// The title marquee in a real Mesa context with the real outline font, under the title slot's
// projection as the frame composer sets it: the scroll and its restart by title length, track
// changes, titles drawn literally, the ride with the panel, and an empty playlist.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "state/show_state.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "show/title_marquee.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/audio_fixtures.h"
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

namespace {

// The characters of a title as the marquee reads it, in UTF-16.
std::u16string wide_title(const std::string& title) {
    std::u16string wide(title.size(), u'\0');
    const int units = MultiByteToWideChar(title_code_page(title), 0, title.data(),
                                          static_cast<int>(title.size()), wide.data(),
                                          static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(units));
    return wide;
}

// The code points of UTF-16 text.
std::vector<char32_t> code_points(const std::u16string& wide) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

float x_after(const std::function<void()>& draw) {
    glLoadIdentity();
    draw();
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glLoadIdentity();
    return m[12];
}

}  // namespace

// Titles in every script, written into music/music.cfg as a user would, read back and drawn:
// each keeps its bytes, reads in the code page its bytes call for (UTF-8 where they are valid
// UTF-8 with a multi-byte sequence, else Windows-1252 as before), gives the same text as UTF-8
// for the desktop, and lights the slot with its letters. Its width is the sum of its characters'
// advances in the face that has each (the matched face, else the fallback, else the matched
// face's missing-glyph box), and only the character no installed face has is drawn as the box.
TEST_F(TitleMarquee, TitlesInEveryScriptAreReadAndDrawn) {
    struct Case {
        const char* what;
        std::string written;  // the title's bytes in music.cfg
        UINT code_page;
        std::string utf8;
        int boxes;
    };
    const Case cases[] = {
        {"Latin-1 bytes as written before", "Caf\xe9 \x80 Z\xfcrich", 1252, "Café € Zürich", 0},
        {"UTF-8 accented Latin", "Café € Zürich", CP_UTF8, "Café € Zürich", 0},
        {"Cyrillic", "Кино - Группа крови", CP_UTF8, "Кино - Группа крови", 0},
        {"Greek", "Μάνος Χατζιδάκις", CP_UTF8, "Μάνος Χατζιδάκις", 0},
        {"Japanese", "坂本龍一 - 戦場のメリークリスマス", CP_UTF8, "坂本龍一 - 戦場のメリークリスマス", 0},
        {"Chinese", "王菲 - 红豆", CP_UTF8, "王菲 - 红豆", 0},
        {"an emoji", "Smile \xf0\x9f\x98\x80", CP_UTF8, "Smile \xf0\x9f\x98\x80", 0},
        {"a character no font has", "Linear A \xf0\x90\x98\x80", CP_UTF8, "Linear A \xf0\x90\x98\x80", 1},
        {"mixed", "Ωmega Кино 中文 Café", CP_UTF8, "Ωmega Кино 中文 Café", 0},
        {"invalid UTF-8 read as Windows-1252", "Caf\xc3\x28 \xe9", 1252, "Caf\xc3\x83( \xc3\xa9", 0},
    };
    // One music.cfg with every title, read by the program's reader.
    auto folder = std::filesystem::path(scratch_folder()) / "titles-in-every-script";
    std::filesystem::create_directories(folder / "music");
    {
        std::ofstream file(folder / "music" / "music.cfg", std::ios::binary);
        file << std::size(cases) << "\n";
        for (const Case& c : cases) file << "a.ogg@" << c.written << "@\n";
    }
    const auto previous_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    read_playlist();
    std::filesystem::current_path(previous_folder);
    ASSERT_EQ(playlist.titles.size(), std::size(cases));

    // The missing-glyph box, as another Linear A character draws it in the slot.
    auto in_the_slot = [](const std::u16string& text) {
        slot_view();
        glTranslatef(-1.0f, -0.4f, -1.1f);
        return capture_feedback([&] { draw_wide_text(text.data(), static_cast<int>(text.size())); });
    };
    const Feedback box = in_the_slot(u"\xd801\xde01");
    ASSERT_FALSE(box.polygons.empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string& title = playlist.titles[i];
        EXPECT_EQ(title, c.written);
        EXPECT_EQ(title_code_page(title), c.code_page);
        EXPECT_EQ(title_as_utf8(title), c.utf8);

        // In the slot: the title starts at its left edge.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        show.track_index = static_cast<int>(i);
        show.marquee_x = -5.9f;
        slot_view();
        const Feedback drawn = capture_feedback([] { draw_title_marquee(); });
        show.marquee_x = -5.9f;
        slot_view();
        draw_title_marquee();
        EXPECT_GT(lettering_pixels(), 60) << "letters light the slot";

        // The marquee draws the title's characters, each as the outline font draws it alone.
        const std::u16string wide = wide_title(title);
        slot_view();
        const Feedback expected = capture_feedback([&] {
            glTranslatef(-5.9f, -0.4f, -1.1f);
            if (c.code_page == CP_UTF8)
                draw_wide_text(wide.data(), static_cast<int>(wide.size()));
            else
                draw_text("%s", title.c_str());
        });
        ASSERT_FALSE(expected.polygons.empty());
        EXPECT_EQ(drawn.raw, expected.raw);

        double width = 0;
        int boxes = 0;
        for (char32_t cp : code_points(wide)) {
            const double matched = font_advance(matched_family, cp);
            const double fallback = matched > 0 ? 0 : font_advance(fallback_family, cp);
            ASSERT_GE(fallback, 0) << "the fallback face is installed (scripts/install-deps.sh)";
            width += matched > 0 ? matched : fallback > 0 ? fallback : font_advance(matched_family, 0);
            std::u16string one;
            if (cp > 0xFFFF)
                one = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                       static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
            else
                one = {static_cast<char16_t>(cp)};
            boxes += in_the_slot(one).raw == box.raw;
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_NEAR(x_after([&] { draw_wide_text(wide.data(), static_cast<int>(wide.size())); }), width, 1e-4);
    }
}

// The restart rule counts characters, not bytes: 20 Chinese characters (60 bytes) keep the
// width 0.8, 21 take 0.5, and of 300 only the 255 drawn count.
TEST_F(TitleMarquee, RestartCountsCharactersNotBytes) {
    struct Case {
        size_t characters;
        float start;
        float after;  // 8 for a restart
        float char_width;
    };
    const Case cases[] = {
        {20, -15.95f, -15.99f, 0.8f}, {20, -15.97f, 8.0f, 0.8f},
        {21, -10.45f, -10.49f, 0.5f}, {21, -10.47f, 8.0f, 0.5f},
        {300, -127.45f, -127.49f, 0.5f}, {300, -127.47f, 8.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.characters << " characters from " << c.start);
        std::string title;
        for (size_t i = 0; i < c.characters; ++i) title += "\xe4\xb8\xad";  // 中
        set_titles({title});
        show.marquee_x = c.start;
        slot_view();
        draw_title_marquee();
        EXPECT_NEAR(show.marquee_x, c.after, 1e-5f);
        EXPECT_EQ(show.marquee_char_width, c.char_width);
    }
}

// A title is read once, not every frame; what is drawn still follows it: a 1 MB title draws
// exactly its first 255 characters (in either code page), and a title changed in place, at the
// same length, draws its new text.
TEST_F(TitleMarquee, LongTitlesDrawWhatFitsAndChangesShow) {
    const auto drawn_at = [](float x) {
        show.marquee_x = x;
        return capture_feedback([] { draw_title_marquee(); }).raw;
    };
    for (const std::string& unit : {std::string("L"), std::string("\xc3\xa9")}) {  // L, é
        SCOPED_TRACE(unit);
        std::string huge;
        while (huge.size() < 1000000) huge += unit;
        std::string fits;
        for (int i = 0; i < 255; ++i) fits += unit;
        set_titles({huge});
        const auto long_frame = drawn_at(-100.0f);
        EXPECT_EQ(drawn_at(-100.0f), long_frame) << "the second frame";
        set_titles({fits});
        EXPECT_EQ(drawn_at(-100.0f), long_frame);
    }
    set_titles({"Night Bloom"});
    const auto before = drawn_at(-3.0f);
    playlist.titles[0].replace(0, 5, "Noon ");
    const auto after = drawn_at(-3.0f);
    set_titles({"Noon  Bloom"});
    EXPECT_NE(after, before);
    EXPECT_EQ(drawn_at(-3.0f), after);
}
