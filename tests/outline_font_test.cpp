// The outline font over the real platform layer (fontconfig, FreeType, the GLU tessellator) in a
// real Mesa context: the glyph lists as solids, and draw_text's formatting, list base and matrix.
// Geometry is read back through GL feedback under an orthographic view of one unit per pixel
// (window x = x + 100, window y = y + 300, depth = (1 - z) / 2), so em units can be read off.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "platform/win32/win32.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/font_test_suite.h"

namespace {

class OutlineFontTest : public FontTestSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(context->ok());
        glViewport(0, 0, 800, 600);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-100, 700, -300, 300, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glListBase(0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
    }
    static float x_translation() {
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        return m[12];
    }
    static std::vector<GLfloat> modelview() {
        std::vector<GLfloat> m(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        return m;
    }
    // One glyph's list called on its own, as draw_text calls it.
    static Feedback glyph(int code) {
        return capture_feedback([code] { glCallList(outline_font.list_base + code); });
    }
};

float em_x(const FeedbackVertex& v) { return v.x - 100; }
float em_z(const FeedbackVertex& v) { return 1 - 2 * v.z; }

// Positive when the polygon runs counter-clockwise on the screen.
double signed_area(const std::vector<FeedbackVertex>& polygon) {
    double twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const FeedbackVertex& a = polygon[i];
        const FeedbackVertex& b = polygon[(i + 1) % polygon.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return twice / 2;
}

}  // namespace

TEST_F(OutlineFontTest, EveryCodeHasItsList) {
    ASSERT_NE(outline_font.list_base, 0u);
    ASSERT_NE(outline_font.font, nullptr);
    for (unsigned c = 0; c < 256; ++c) EXPECT_TRUE(glIsList(outline_font.list_base + c)) << "code " << c;
}

// Letters, a descender, accented Latin-1 and the Windows-1252 euro sign: each list draws a filled
// solid between z = 0 and z = -0.001 whose faces cover the same area, the front face turned to
// +z and the back face away from it, then moves the origin by the glyph's advance, which spans
// its ink.
TEST_F(OutlineFontTest, GlyphListIsAFilledSolidThenItsAdvance) {
    for (int code : {int{'H'}, int{'o'}, int{'g'}, int{'%'}, 0xE9, 0x80}) {
        SCOPED_TRACE(testing::Message() << "code " << int(code));
        glLoadIdentity();
        const Feedback drawn = glyph(code);
        const float advance = x_translation();
        ASSERT_FALSE(drawn.overflowed);
        EXPECT_EQ(drawn.lines, 0);
        ASSERT_FALSE(drawn.polygons.empty());
        double front = 0, back = 0;
        float left = 1e9f, right = -1e9f;
        for (const auto& polygon : drawn.polygons) {
            bool all_front = true, all_back = true;
            for (const FeedbackVertex& v : polygon) {
                const float z = em_z(v);
                EXPECT_TRUE(std::fabs(z) < 1e-5f || std::fabs(z + 0.001f) < 1e-5f) << "z " << z;
                all_front = all_front && std::fabs(z) < 1e-5f;
                all_back = all_back && std::fabs(z + 0.001f) < 1e-5f;
                left = std::min(left, em_x(v));
                right = std::max(right, em_x(v));
            }
            // Looking down -z: the front face runs counter-clockwise, the back face clockwise.
            if (all_front) front += signed_area(polygon);
            if (all_back) back -= signed_area(polygon);
        }
        EXPECT_GT(front, 0.02);  // square ems: ink of a letter at one unit per em
        EXPECT_NEAR(back, front, front * 1e-4);
        EXPECT_GT(advance, 0.3f);
        EXPECT_LT(advance, 1.2f);
        EXPECT_GE(left, -1e-3f);
        EXPECT_LE(right, advance + 1e-3f);
        EXPECT_GT(right - left, advance * 0.5f);
    }
}

// Control codes and the codes Windows-1252 leaves undefined draw nothing and do not advance.
TEST_F(OutlineFontTest, CodesWithoutACharacterDrawNothing) {
    for (int code : {0x01, 0x0A, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        glLoadIdentity();
        const Feedback drawn = glyph(code);
        EXPECT_TRUE(drawn.polygons.empty()) << "code " << int(code);
        EXPECT_EQ(x_translation(), 0.0f) << "code " << int(code);
    }
}

// Non-zero winding: the counter of an O stays empty, so its middle row crosses two strokes.
TEST_F(OutlineFontTest, CountersStayOpen) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(100, 100, 0);
    glScalef(400, 400, 1);  // one em = 400 pixels
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glCallList(outline_font.list_base + 'O');
    const std::vector<std::uint8_t> frame = context->read_rgb();
    // The O stands on the baseline (window row 100) and is about 0.73 em tall.
    const int row = 599 - (100 + 146);
    int runs = 0;
    bool lit_before = false;
    for (int x = 0; x < 800; ++x) {
        const bool lit = frame[(static_cast<size_t>(row) * 800 + x) * 3] > 128;
        if (lit && !lit_before) ++runs;
        lit_before = lit;
    }
    EXPECT_EQ(runs, 2);
}

TEST_F(OutlineFontTest, NullOrEmptyTextDrawsNothingAndKeepsTheMatrix) {
    for (const char* format : {static_cast<const char*>(nullptr), ""}) {
        glLoadIdentity();
        glTranslatef(3, 2, 1);
        const std::vector<GLfloat> before = modelview();
        const Feedback drawn = capture_feedback([format] { draw_text(format); });
        EXPECT_TRUE(drawn.raw.empty()) << (format ? "empty" : "null");
        EXPECT_EQ(modelview(), before) << (format ? "empty" : "null");
    }
}

TEST_F(OutlineFontTest, ListBaseInForceBeforeIsInForceAfter) {
    for (GLint base : {0, 7, 4096}) {
        glListBase(base);
        draw_text("Ab%d", 1);
        GLint after = -1;
        glGetIntegerv(GL_LIST_BASE, &after);
        EXPECT_EQ(after, base);
    }
}

TEST_F(OutlineFontTest, SecondCallDrawsAfterTheFirst) {
    const Feedback together = capture_feedback([] { draw_text("Tamvisk"); });
    const std::vector<GLfloat> end_together = modelview();
    glLoadIdentity();
    const Feedback in_two = capture_feedback([] {
        draw_text("Tam");
        draw_text("%s", "visk");
    });
    ASSERT_FALSE(together.raw.empty());
    EXPECT_EQ(in_two.raw, together.raw);
    EXPECT_EQ(modelview(), end_together);
}

// draw_text formats as printf does; the bytes that come out are the lists that are called.
TEST_F(OutlineFontTest, FormatsAsPrintf) {
    const Feedback formatted = capture_feedback([] { draw_text("%d%% %s", 50, "off"); });
    glLoadIdentity();
    const Feedback direct = capture_feedback([] {
        glListBase(outline_font.list_base);
        glCallLists(7, GL_UNSIGNED_BYTE, "50% off");
        glListBase(0);
    });
    ASSERT_FALSE(direct.raw.empty());
    EXPECT_EQ(formatted.raw, direct.raw);
}

// 300 characters, as an argument and as the format itself: the first 255 are drawn.
TEST_F(OutlineFontTest, TextBeyond255CharactersIsCut) {
    glyph('x');
    const float advance = x_translation();
    glLoadIdentity();
    const size_t polygons_per_x = glyph('x').polygons.size();
    const std::string long_text(300, 'x');
    for (bool as_format : {false, true}) {
        SCOPED_TRACE(as_format ? "as the format" : "as an argument");
        glLoadIdentity();
        const Feedback drawn = capture_feedback([&] {
            if (as_format)
                draw_text(long_text.c_str());
            else
                draw_text("%s", long_text.c_str());
        });
        ASSERT_FALSE(drawn.overflowed);
        EXPECT_EQ(drawn.polygons.size(), 255 * polygons_per_x);
        EXPECT_NEAR(x_translation(), 255 * advance, 0.01f);
    }
}

namespace {

// One character through draw_wide_text from an identity matrix: what it draws and its advance.
struct WideGlyph {
    Feedback drawn;
    float advance;
};
WideGlyph wide_glyph(const std::u16string& character) {
    glLoadIdentity();
    WideGlyph g;
    g.drawn = capture_feedback([&] { draw_wide_text(character.data(), static_cast<int>(character.size())); });
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    g.advance = m[12];
    return g;
}

// Area of the front faces (z = 0) and of the back faces (z = -0.001), in square ems.
void face_areas(const Feedback& drawn, double* front, double* back) {
    *front = *back = 0;
    for (const auto& polygon : drawn.polygons) {
        bool all_front = true, all_back = true;
        for (const FeedbackVertex& v : polygon) {
            all_front = all_front && std::fabs(em_z(v)) < 1e-5f;
            all_back = all_back && std::fabs(em_z(v) + 0.001f) < 1e-5f;
        }
        if (all_front) *front += signed_area(polygon);
        if (all_back) *back -= signed_area(polygon);
    }
}

}  // namespace

// Characters of the code page keep the lists start-up built, whatever text they come in: wide
// text calls exactly the lists of their Windows-1252 bytes and builds nothing.
TEST_F(OutlineFontTest, WideTextCallsTheCodePageListsForItsCharacters) {
    const size_t built_before = outline_font.wide_lists.size();
    const Feedback wide = capture_feedback([] { draw_wide_text(u"Aé€%ŸÆ", 6); });
    glLoadIdentity();
    const Feedback bytes = capture_feedback([] {
        glListBase(outline_font.list_base);
        glCallLists(6, GL_UNSIGNED_BYTE, "A\xe9\x80%\x9f\xc6");
        glListBase(0);
    });
    ASSERT_FALSE(bytes.raw.empty());
    EXPECT_EQ(wide.raw, bytes.raw);
    EXPECT_EQ(outline_font.wide_lists.size(), built_before);
}

// A character beyond the code page is built the first time it is drawn, as the same thin solid
// the code-page glyphs are, from the face that has it (the matched face, else the fallback the
// install script brings), and advances by that face's advance. No installed face has Linear A:
// its character draws the matched face's missing-glyph box. Each is built once and kept.
TEST_F(OutlineFontTest, CharactersBeyondTheCodePageAreBuiltOnFirstUseAndKept) {
    struct Case {
        const char* what;
        std::u16string character;
        char32_t code_point;
        const char* family;  // whose advance it takes; null: the matched face's box
    } cases[] = {
        {"Cyrillic", u"Ж", U'Ж', matched_family},
        {"Greek", u"Ω", U'Ω', matched_family},
        {"an emoji the matched face has", u"\xd83d\xde00", U'\U0001F600', matched_family},
        {"Chinese", u"中", U'中', fallback_family},
        {"Japanese kana", u"あ", U'あ', fallback_family},
        {"Korean", u"한", U'한', fallback_family},
        {"a character no installed face has", u"\xd801\xde00", U'\U00010600', nullptr},
    };
    const WideGlyph box = wide_glyph(u"\xd801\xde01");  // Linear A too
    ASSERT_FALSE(box.drawn.polygons.empty()) << "the missing-glyph box draws";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t built_before = outline_font.wide_lists.size();
        const WideGlyph first = wide_glyph(c.character);
        ASSERT_EQ(outline_font.wide_lists.size(), built_before + 1);
        const GLuint list = outline_font.wide_lists.at(c.code_point);
        EXPECT_TRUE(glIsList(list));
        ASSERT_FALSE(first.drawn.overflowed);
        EXPECT_EQ(first.drawn.lines, 0);
        double front = 0, back = 0;
        face_areas(first.drawn, &front, &back);
        EXPECT_GT(front, 0.02);
        EXPECT_NEAR(back, front, front * 1e-4);
        const double advance = font_advance(c.family ? c.family : matched_family,
                                            c.family ? c.code_point : 0);
        ASSERT_GT(advance, 0) << "the face of " << (c.family ? c.family : matched_family)
                              << " is installed (scripts/install-deps.sh)";
        EXPECT_NEAR(first.advance, advance, 1e-5);
        if (c.family)
            EXPECT_NE(first.drawn.raw, box.drawn.raw) << "drawn as a glyph, not the box";
        else
            EXPECT_EQ(first.drawn.raw, box.drawn.raw) << "drawn as the missing-glyph box";

        const WideGlyph again = wide_glyph(c.character);
        EXPECT_EQ(outline_font.wide_lists.size(), built_before + 1) << "built once";
        EXPECT_EQ(outline_font.wide_lists.at(c.code_point), list);
        EXPECT_EQ(again.drawn.raw, first.drawn.raw);
    }
}

// Control characters draw nothing and do not advance in wide text either; a surrogate pair is
// one character; wide text beyond 255 characters is cut there; the list base is kept.
TEST_F(OutlineFontTest, WideTextControlsPairsAndLength) {
    EXPECT_TRUE(wide_glyph(u"\x01\x0a\x7f\x85").drawn.raw.empty());
    EXPECT_EQ(wide_glyph(u"\x01\x0a\x7f\x85").advance, 0.0f);

    const float one = wide_glyph(u"中").advance;
    std::u16string long_text(300, u'中');
    const WideGlyph cut = wide_glyph(long_text);
    EXPECT_NEAR(cut.advance, 255 * one, 0.01f);
    const std::u16string pairs = u"\xd83d\xde00\xd83d\xde00";
    EXPECT_NEAR(wide_glyph(pairs).advance, 2 * wide_glyph(u"\xd83d\xde00").advance, 1e-5f);

    glListBase(4096);
    draw_wide_text(u"Ж中", 2);
    GLint after = -1;
    glGetIntegerv(GL_LIST_BASE, &after);
    EXPECT_EQ(after, 4096);
    glListBase(0);
}

// delete_outline_font deletes the lists built since start-up with the code page's.
TEST_F(OutlineFontTest, DeletingTheFontDeletesTheCharactersBuiltSince) {
    wide_glyph(u"文");
    std::vector<GLuint> lists;
    for (const auto& entry : outline_font.wide_lists) lists.push_back(entry.second);
    ASSERT_FALSE(lists.empty());
    delete_outline_font();
    for (GLuint list : lists) EXPECT_FALSE(glIsList(list));
    EXPECT_TRUE(outline_font.wide_lists.empty());
    // Made again for the tests that follow; the font the run began with, which the program
    // keeps for its whole life, is let go once another is selected in its place.
    const HFONT first = outline_font.font;
    create_outline_font();
    DeleteObject(first);
}
