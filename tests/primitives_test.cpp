// Drawing primitives rendered with Mesa under the show's full-window projection, pixels read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "state/show_state.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32_internal.h"
#include "show/glow_sprite.h"
#include "show/primitives.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/picture_fixtures.h"

namespace {

// Draws the show's primitives into a GL test context, reads the frame back and compares pixels
// with values worked out from the source pictures. gtest builds a new fixture for each test, so
// the context and the temporary folder start fresh, and SetUp puts the projection in place before
// any drawing. A test clears with clear_to, draws, takes the frame from gl.read_rgb and looks
// pixels up through at. Texture variables and the show state are globals that outlive the fixture,
// so the tests that fill them put them back.
class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws without a
        // context.
        ASSERT_TRUE(gl.ok());
        set_show_view();
    }
    // Depth is cleared along with colour because the primitives leave the depth test on: depth
    // kept from an earlier draw could reject the next one.
    void clear_to(float level) {
        glClearColor(level, level, level, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    GLuint picture(int width, int height, const std::function<Rgb(int, int)>& colour) {
        return texture_from_picture(folder.path(), width, height, make_picture(width, height, colour));
    }
    GLint get_int(GLenum name) {
        // glGetIntegerv leaves the value alone when it rejects a name, so the start value keeps
        // the result defined.
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // Three bytes a pixel, 800 pixels a row, row 0 at the top: pixel (5, 2) starts at byte (2 *
    // 800 + 5) * 3 = 4815. There is no range check, so x must be 0 to 799 and y 0 to 599.
    const std::uint8_t* at(const std::vector<std::uint8_t>& frame, int x, int y) {
        return &frame[(static_cast<size_t>(y) * 800 + x) * 3];
    }
    GlTestContext gl;
    TempFolder folder;
};

// Red rises to the right, green downwards: any flip, mirror, shift or scale shows.
Rgb gradient(int x, int y, int width, int height) {
    // The first column gives 0 and the last exactly 255, with integer division between: x = 400 of
    // 800 gives 102000 / 799 = 127. Width and height must be above 1, or the division is by zero.
    return {static_cast<std::uint8_t>(x * 255 / (width - 1)),
            static_cast<std::uint8_t>(y * 255 / (height - 1)), 60};
}

}  // namespace

TEST_F(Primitives, ScreenImageFillsTheWindowUprightAndUnmirrored) {
    GLuint texture = picture(800, 600, [](int x, int y) { return gradient(x, y, 800, 600); });
    ASSERT_NE(texture, 0u);
    clear_to(0);
    draw_screen_image(texture);
    auto frame = gl.read_rgb();
    // Only the largest error of any channel is kept, so a wrong frame gives one message instead of
    // one for each of 480000 pixels.
    int worst = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            Rgb want = gradient(x, y, 800, 600);
            const std::uint8_t* got = at(frame, x, y);
            worst = std::max({worst, std::abs(got[0] - want.r), std::abs(got[1] - want.g),
                              std::abs(got[2] - want.b)});
        }
    // A mirrored or flipped frame would be about 255 levels off at the edges, far beyond the 6
    // allowed for filtering and rounding.
    EXPECT_LE(worst, 6) << "the frame differs from the picture by up to " << worst << " levels";

    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Indices 0, 5, 10 and 15 are the diagonal, so the matrix must be the identity once the draw
    // is done.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(modelview[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
    EXPECT_EQ(static_cast<GLuint>(get_int(GL_TEXTURE_BINDING_2D)), texture);
    EXPECT_EQ(get_int(GL_FRONT_FACE), GL_CCW);
}

TEST_F(Primitives, MaskedImageAtLevelPointTwoOverWhite) {
    // Mask white with a black box; image black with a coloured box at the same place.
    auto in_box = [](int x, int y) { return x >= 300 && x < 500 && y >= 200 && y < 400; };
    GLuint mask = picture(800, 600, [&](int x, int y) {
        return in_box(x, y) ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    });
    GLuint image = picture(800, 600, [&](int x, int y) {
        return in_box(x, y) ? Rgb{250, 150, 50} : Rgb{0, 0, 0};
    });
    clear_to(1);
    // The current colour is the level: it scales both the mask and the image.
    glColor3f(0.2f, 0.2f, 0.2f);
    draw_masked_image(image, mask);
    auto frame = gl.read_rgb();
    struct Case { int x, y; Rgb want; };
    // Outside the box the white mask at 0.2 turns the frame's 255 into 51 and the black image adds
    // nothing. Inside, the black mask clears the frame to 0 and the image adds 250, 150, 50 times
    // 0.2, which is 50, 30, 10.
    for (Case c : {Case{100, 100, {51, 51, 51}}, Case{700, 550, {51, 51, 51}}, Case{400, 100, {51, 51, 51}},
                   Case{400, 300, {50, 30, 10}}, Case{320, 220, {50, 30, 10}}, Case{480, 380, {50, 30, 10}}}) {
        const std::uint8_t* got = at(frame, c.x, c.y);
        EXPECT_NEAR(got[0], c.want.r, 3) << c.x << ", " << c.y;
        EXPECT_NEAR(got[1], c.want.g, 3) << c.x << ", " << c.y;
        EXPECT_NEAR(got[2], c.want.b, 3) << c.x << ", " << c.y;
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Blending is off again, but its factors and the bound texture stay those of the additive
    // image pass, which comes after the mask pass.
    EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(static_cast<GLuint>(get_int(GL_TEXTURE_BINDING_2D)), image);
}

TEST_F(Primitives, FlippedMaskedImageShowsTheTallPictureTopRowUp) {
    // The 800 x 1600 roll on a 0.8 x 1.6 plane whose lower edge is the screen's: unmoved, the
    // screen shows picture rows 1000 to 1599; lowered by 0.5, rows 500 to 1099, top row up.
    GLuint mask = picture(128, 128, [](int, int) { return Rgb{255, 255, 255}; });
    GLuint image = picture(800, 1600, [](int x, int y) { return gradient(x, y, 800, 1600); });
    for (float shift : {0.0f, -0.5f}) {
        SCOPED_TRACE(shift);
        // The 0.8 wide plane covers 800 pixels, so one unit is 1000 pixels and a shift of -0.5
        // moves the picture by 500 rows.
        int first_row = shift == 0 ? 1000 : 500;
        clear_to(0);
        glTranslatef(0, shift, 0);
        draw_flipped_masked_image(image, mask, 0.8f, 1.6f);
        // glTranslatef multiplies onto the current matrix; resetting it here keeps one pass's
        // shift out of the next.
        glLoadIdentity();
        auto frame = gl.read_rgb();
        struct Case { int x, y; };
        for (Case c : {Case{5, 5}, Case{795, 300}, Case{400, 594}}) {
            // For the point (400, 594) the lowered pass expects picture row 1094, green 1094 * 255
            // / 1599 = 174, where the unmoved pass expects row 1594 and green 254.
            Rgb want = gradient(c.x, first_row + c.y, 800, 1600);
            const std::uint8_t* got = at(frame, c.x, c.y);
            EXPECT_NEAR(got[0], want.r, 6) << c.x << ", " << c.y;
            EXPECT_NEAR(got[1], want.g, 6) << c.x << ", " << c.y;
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
}

TEST_F(Primitives, HelpBackdropFadesOverFiveCallsThenHolds) {
    // draw_help_backdrop takes its textures and its level from globals, so the test fills these
    // before the first call.
    white_square = picture(128, 128, [](int, int) { return Rgb{255, 255, 255}; });
    black_square = picture(128, 128, [](int, int) { return Rgb{0, 0, 0}; });
    show.help_backdrop_level = 1.0f;
    clear_to(1);
    draw_help_backdrop(0.1f);
    std::uint8_t rgb[3];
    gl.pixel(400, 300, rgb);
    EXPECT_NEAR(rgb[0], 0.9 * 255, 2) << "the frame is multiplied by the new level";
    // A pixel near the bottom left corner shows that the backdrop reaches the window's edges and
    // not just its middle.
    gl.pixel(3, 597, rgb);
    EXPECT_NEAR(rgb[2], 0.9 * 255, 2);

    // The call above already took the level from 1.0 to 0.9, so the count starts at one. Of the
    // next ten calls four step it, to 0.8, 0.7, 0.6 and 0.5, and six leave it there.
    int changes = 1;
    for (int call = 0; call < 10; ++call) {
        float before = show.help_backdrop_level;
        draw_help_backdrop(0.1f);
        if (show.help_backdrop_level != before) ++changes;
    }
    EXPECT_EQ(changes, 5);
    EXPECT_NEAR(show.help_backdrop_level, 0.5f, 1e-5f);

    show.help_backdrop_level = 0.3f;
    draw_help_backdrop(0.1f);
    // A level already under the floor is neither lowered nor raised to 0.5. No arithmetic touches
    // it, so exact equality holds.
    EXPECT_EQ(show.help_backdrop_level, 0.3f);

    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    show.help_backdrop_level = 1.0f;
    // The names belong to this test's context while the variables live on, so they are zeroed
    // rather than left for a later test.
    white_square = black_square = 0;
}

TEST_F(Primitives, GlowSpriteWithNegativeSizeIsTheSameSquareMirrored) {
    // Four coloured quarters: the mirrored square is the plain one turned about its centre.
    GlowSprite sprite;
    sprite.set_texture(picture(128, 128, [](int x, int y) {
        return x < 64 ? (y < 64 ? Rgb{230, 20, 20} : Rgb{20, 230, 20})
                      : (y < 64 ? Rgb{20, 20, 230} : Rgb{230, 230, 20});
    }));
    // Runs the state checks for both sizes. They are EXPECT and not ASSERT because a fatal
    // assertion needs a function returning void, and this one returns the frame.
    auto draw_with = [&](float size) {
        clear_to(0);
        // Whatever state the caller left: the sprite sets what it needs and leaves its own.
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glLoadIdentity();
        glTranslatef(0, 0, -0.5f);
        sprite.draw(size);
        glLoadIdentity();
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(get_int(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
        return gl.read_rgb();
    };
    auto plain = draw_with(0.2f);
    auto mirrored = draw_with(-0.2f);
    int lit = 0, mismatched = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::uint8_t* a = at(plain, x, y);
            const std::uint8_t* b = at(mirrored, 799 - x, 599 - y);
            // The dimmest quarters add up to 230 + 20 + 20 = 270, so a sum above 60 tells the
            // sprite from the black background.
            if (a[0] + a[1] + a[2] > 60) ++lit;
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24) ++mismatched;
        }
    // 0.2 units at distance 0.5 span about 200 pixels: a square of about 40000.
    EXPECT_NEAR(lit, 200 * 200, 2000);
    // About 400 of 40000 pixels may differ, which leaves room for rounding along edges and seams.
    EXPECT_LE(mismatched, lit / 100);
    // And it is not the same picture unturned.
    const std::uint8_t* corner = at(mirrored, 320, 220);
    const std::uint8_t* same_place = at(plain, 320, 220);
    // Opposite quarters differ by 210 in red and green together: red against yellow by 230 - 20 in
    // green, green against blue by the same. Blue is left out of the sum and the limit of 200
    // still holds for either pair.
    EXPECT_GT(std::abs(corner[0] - same_place[0]) + std::abs(corner[1] - same_place[1]), 200);
}

TEST_F(Primitives, PetalOfLengthZeroIsAFlatSquare) {
    glDisable(GL_TEXTURE_2D);
    // With no depth test, faces lying in the same plane cannot hide one another.
    glDisable(GL_DEPTH_TEST);
    auto lit_pixels = [&](bool face_on) {
        clear_to(0);
        glLoadIdentity();
        glTranslatef(0, 0, -0.5f);
        if (face_on) glRotatef(90, 1, 0, 0);  // the base plane y = 0 turned to face the eye
        // The fourth argument is the length and the fifth the side of the base. With length 0 the
        // apex lies in the base plane.
        draw_petal(0, 0, 0, 0, 0.1f);
        glLoadIdentity();
        auto frame = gl.read_rgb();
        // The limits start beyond the window, so the first lit pixel sets all four. With nothing
        // lit the width comes out negative and the size checks fail.
        int count = 0, min_x = 800, max_x = -1, min_y = 600, max_y = -1;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (at(frame, x, y)[0] > 128) {
                    ++count;
                    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
                }
        return std::array<int, 5>{count, min_x, max_x, min_y, max_y};
    };
    // Face on: a filled square of side 0.1 units, about 100 pixels, centred in the window.
    auto square = lit_pixels(true);
    EXPECT_NEAR(square[2] - square[1] + 1, 100, 2);
    EXPECT_NEAR(square[4] - square[3] + 1, 100, 2);
    // The lit count must match the area of its bounding box, so holes or a missing half fail: a
    // triangle would fill only about 5000 of 10000 pixels.
    EXPECT_NEAR(square[0], (square[2] - square[1] + 1) * (square[4] - square[3] + 1), 10);
    EXPECT_NEAR((square[1] + square[2]) / 2.0, 399.5, 1.0);
    // Edge on, from the plane itself: nothing stands out of it.
    auto edge = lit_pixels(false);
    // The plane y = 0 passes through the eye, so it projects to no height at all.
    EXPECT_LE(edge[0], 200) << "a flat petal seen edge on is at most a line";
    EXPECT_EQ(get_int(GL_FRONT_FACE), GL_CCW);
    glEnable(GL_TEXTURE_2D);
}

TEST_F(Primitives, PetalWithLengthIsASpike) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    clear_to(0);
    glLoadIdentity();
    glTranslatef(0, 0, -0.5f);
    draw_petal(0, 0.05f, 0, 0.1f, 0.04f);  // apex 0.05 above the centre, base 0.05 below
    glLoadIdentity();
    auto frame = gl.read_rgb();
    auto row_width = [&](int y) {
        int n = 0;
        for (int x = 0; x < 800; ++x) n += at(frame, x, y)[0] > 128;
        return n;
    };
    // Seen from the side a triangle: narrow near the apex (top), about 40 pixels at the base.
    EXPECT_LT(row_width(255), 8);
    // At about 1000 pixels a unit the apex is near row 250 and the base near row 350. Row 255 is
    // then about 2 pixels wide, row 300 about 20, and row 345 close to the full 40.
    EXPECT_NEAR(row_width(345), 40, 4);
    EXPECT_GT(row_width(300), row_width(260));
    glEnable(GL_TEXTURE_2D);
}

// The panel artwork, drawn as the composer draws it (0.004 units below the screen plane) over a
// white frame: every dark symbol pixel near a button falls inside that button's hit box.
TEST_F(Primitives, PanelSymbolsFallInsideTheirHitBoxes) {
    ASSERT_NE(find_embedded_resource(207).bytes, nullptr) << "the panel pictures must be built in";
    {
        ScopedTmpdir tmpdir(folder.path());
        load_embedded_textures();
    }
    ASSERT_NE(panel, 0u);
    ASSERT_NE(panel_mask, 0u);
    set_show_view();
    clear_to(1);
    // 0.004 units are 4 pixel rows, and the boxes below are given for the panel in that lowered
    // place.
    glTranslatef(0, -0.004f, 0);
    draw_masked_image(panel, panel_mask);
    glLoadIdentity();
    auto frame = gl.read_rgb();

    struct Box { const char* name; int x0, x1, y0, y1; };
    // Both ends of each range belong to the box, and rows count from the top, so 599 is the
    // window's last row.
    const Box boxes[] = {{"Exit", 0, 12, 590, 599},      {"Minimise", 1, 10, 577, 583},
                         {"Previous", 375, 385, 580, 595}, {"Play", 390, 400, 580, 595},
                         {"Pause", 402, 413, 580, 595},    {"Next", 418, 428, 580, 595}};
    auto dark = [&](int x, int y) {
        const std::uint8_t* p = at(frame, x, y);
        return p[0] < 70 && p[1] < 70 && p[2] < 70;
    };
    // The search around one button can reach its neighbour: Play is searched up to x = 406, while
    // Pause begins at 402. Such pixels belong to the other symbol and are not stray.
    auto inside_a_box = [&](int x, int y) {
        return std::any_of(std::begin(boxes), std::end(boxes), [&](const Box& b) {
            return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
        });
    };
    for (const Box& box : boxes) {
        int inside = 0, stray = 0;
        // A margin of 6 pixels is searched round each box, cut at the window's edges: Exit covers
        // rows 584 to 599 and columns 0 to 18.
        for (int y = std::max(0, box.y0 - 6); y <= std::min(599, box.y1 + 6); ++y)
            for (int x = std::max(0, box.x0 - 6); x <= std::min(799, box.x1 + 6); ++x) {
                if (!dark(x, y)) continue;
                if (x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1)
                    ++inside;
                else if (!inside_a_box(x, y)) {
                    ++stray;
                    // Only the first three are named one by one; the full count is checked after
                    // the loops.
                    if (stray <= 3) ADD_FAILURE() << box.name << ": dark pixel outside the boxes at " << x << ", " << y;
                }
            }
        // Without a minimum, a panel that drew nothing would pass, having no stray pixels either.
        EXPECT_GE(inside, 4) << box.name << " has no symbol in its box";
        EXPECT_EQ(stray, 0) << box.name;
    }
    // Each entry points at the global that holds its texture name; all are zeroed because the
    // context they belong to ends with this test.
    for (const EmbeddedImage& entry : embedded_images) *entry.slot = 0;
}
