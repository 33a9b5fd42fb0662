// The masked layers drawn only inside their boxes (show/layer_boxes.h) give exactly the pixels
// of their full-screen passes: panel at every offset it can take (slide, Up and Down keys), help
// sheet, exit roll at every step of its scroll, captions at full level while they drift, and the
// backdrop without its black pass. Each is drawn over a frame of noise (levels 1..254, so any
// multiply or add shows) both ways, with the show's own pictures and with a picture whose parts
// touch every edge, and the frames compared exactly.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "state/show_state.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32.h"
#include "show/layer_boxes.h"
#include "show/primitives.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/picture_fixtures.h"

namespace {

// A screen layer of image over mask within the boxes masked_layer_boxes gives it.
void draw_within(GLuint image, GLuint mask, float left, float top) {
    PixelBox boxes[max_layer_boxes];
    const int count = masked_layer_boxes(image, mask, left, top, 0.8f, 0.6f, boxes);
    ASSERT_GE(count, 0);
    draw_masked_image_within(image, mask, boxes, count);
}

class RestrictedLayers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gl = new GlTestContext;
        if (!gl->ok()) return;
        load_embedded_textures();
        noise.resize(800 * 600 * 3);
        std::srand(7);
        for (auto& value : noise) value = static_cast<std::uint8_t>(1 + std::rand() % 254);
    }
    static void TearDownTestSuite() {
        delete gl;
        gl = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(gl->ok());
        ASSERT_NE(panel, 0u);
        ASSERT_NE(exit_image, 0u);
        set_show_view();
    }
    // The noise frame, then one layer; what the window then holds.
    std::vector<std::uint8_t> over_noise(const std::function<void()>& layer) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRasterPos2f(-1, -1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(800, 600, GL_RGB, GL_UNSIGNED_BYTE, noise.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glColor3f(1, 1, 1);
        layer();
        glLoadIdentity();
        glColor3f(1, 1, 1);
        return gl->read_rgb();
    }
    // Both ways, compared exactly; where the layer is in view it must also have drawn something.
    void expect_same(const std::string& what, const std::function<void()>& full,
                     const std::function<void()>& restricted, bool in_view = true) {
        const auto want = over_noise(full);
        const auto got = over_noise(restricted);
        if (in_view) {
            EXPECT_NE(want, noise_frame()) << what << ": the layer drew nothing here";
        }
        if (want == got) return;
        size_t first = 0;
        while (want[first] == got[first]) ++first;
        ADD_FAILURE() << what << ": first different pixel at x " << first / 3 % 800 << ", y "
                      << first / 3 / 800 << " from the top (full " << int(want[first]) << ", within "
                      << int(got[first]) << ")";
    }
    const std::vector<std::uint8_t>& noise_frame() {
        static std::vector<std::uint8_t> frame = over_noise([] {});
        return frame;
    }
    static GlTestContext* gl;
    static std::vector<std::uint8_t> noise;
};
GlTestContext* RestrictedLayers::gl = nullptr;
std::vector<std::uint8_t> RestrictedLayers::noise;

// Every offset the panel can take: the slide down to the hidden floor and back, the Up key far
// enough to lift it off the top of the window, and the Down key below the floor.
std::vector<float> panel_offsets() {
    std::vector<float> offsets;
    float offset = 0;
    while (offset > -0.045) {
        step_float(offset, -0.001);
        offsets.push_back(offset);
    }
    for (int i = 0; i < 60; ++i) {
        step_float(offset, -0.001);
        offsets.push_back(offset);
    }
    offset = 0;
    for (int i = 0; i < 660; ++i) {
        step_float(offset, 0.001);
        if (i % 4 == 0 || i < 20) offsets.push_back(offset);
    }
    offsets.push_back(0.0f);
    return offsets;
}

}  // namespace

TEST_F(RestrictedLayers, PanelAtEveryOffset) {
    for (float offset : panel_offsets()) {
        auto place = [offset] {
            glTranslatef(0.0f, offset, 0.0f);
            glTranslatef(0.0f, -0.004f, 0.0f);
        };
        expect_same("panel at offset " + std::to_string(offset),
                    [&] {
                        place();
                        draw_masked_image(panel, panel_mask);
                    },
                    [&] {
                        place();
                        draw_within(panel, panel_mask, -0.4f, 0.3f + offset - 0.004f);
                    },
                    offset > -0.09 && offset < 0.6);  // beyond, the panel is out of the window
    }
}

TEST_F(RestrictedLayers, HelpSheet) {
    expect_same("help sheet", [] { draw_masked_image(help_screen, help_mask); },
                [] { draw_within(help_screen, help_mask, -0.4f, 0.3f); });
}

TEST_F(RestrictedLayers, ExitRollAtEveryStep) {
    float shift = -1.52f;
    for (int frame = 0; shift < 0.5 + 0.003; ++frame, step_float(shift, 0.003)) {
        if (frame % 3 != 0 && shift < 0.49) continue;  // every third step, and the last ones
        expect_same("exit roll at " + std::to_string(shift),
                    [&] {
                        glTranslatef(0.0f, shift, 0.0f);
                        draw_flipped_masked_image(exit_image, exit_mask, 0.8f, 1.6f);
                    },
                    [&] {
                        glTranslatef(0.0f, shift, 0.0f);
                        PixelBox boxes[max_layer_boxes];
                        const int count = masked_layer_boxes(exit_image, exit_mask, -0.4f, 1.3f + shift,
                                                             0.8f, 1.6f, boxes);
                        ASSERT_GE(count, 0);
                        draw_flipped_masked_image_within(exit_image, exit_mask, 0.8f, 1.6f, boxes, count);
                    },
                    shift > -1.5f);  // the roll's top rows are plain
    }
}

TEST_F(RestrictedLayers, CaptionsAtFullLevelWhileTheyDrift) {
    const struct {
        GLuint* image;
        GLuint* mask;
        double drift;
    } captions[] = {{&caption_a, &caption_a_mask, 0.0025}, {&caption_b, &caption_b_mask, 0.002}};
    for (const auto& c : captions) {
        for (float level : {1.0f, 1.0000001f}) {
            float shift = 0;
            for (int frame = 0; frame < 160; ++frame, step_float(shift, c.drift)) {
                if (frame % 5 != 0) continue;
                auto draw = [&](bool within) {
                    glColor3f(level, level, level);
                    glTranslatef(shift, 0.0f, 0.0f);
                    if (!within) {
                        draw_masked_image(*c.image, *c.mask);
                        return;
                    }
                    draw_within(*c.image, *c.mask, -0.4f + shift, 0.3f);
                };
                expect_same("caption " + std::to_string(c.drift) + " at shift " + std::to_string(shift),
                            [&] { draw(false); }, [&] { draw(true); });
            }
        }
    }
}

// Parts along every edge and in the corners: filtering reaches round to the opposite edges.
TEST_F(RestrictedLayers, PartsAlongTheEdgesWrapRound) {
    TempFolder folder;
    auto blocks = [](int x, int y) {
        return (x < 40 && y > 300) || (y > 590) || (x > 770 && y < 50) || (x > 300 && x < 340 && y < 3) ||
               (x > 500 && x < 520 && y > 200 && y < 260);
    };
    const GLuint image = texture_from_picture(folder.path(), 800, 600, make_picture(800, 600, [&](int x, int y) {
        return blocks(x, y) ? Rgb{static_cast<std::uint8_t>(x % 256), 200, static_cast<std::uint8_t>(y % 256)}
                            : Rgb{0, 0, 0};
    }));
    const GLuint mask = texture_from_picture(folder.path(), 800, 600, make_picture(800, 600, [&](int x, int y) {
        return blocks(x, y) ? Rgb{40, 40, 40} : Rgb{255, 255, 255};
    }));
    for (float shift : {0.0f, -0.004f, 0.0123f, -0.3f}) {
        expect_same("edge parts at shift " + std::to_string(shift),
                    [&] {
                        glTranslatef(shift, shift, 0.0f);
                        draw_masked_image(image, mask);
                    },
                    [&] {
                        glTranslatef(shift, shift, 0.0f);
                        draw_within(image, mask, -0.4f + shift, 0.3f + shift);
                    });
    }
    glDeleteTextures(1, &image);
    glDeleteTextures(1, &mask);
}

TEST_F(RestrictedLayers, BackdropWithoutItsBlackPass) {
    for (float level : {1.0f, 0.9f, 0.6f, 0.5f}) {
        float stepped = level;
        if (stepped > 0.5) step_float(stepped, -0.1);
        expect_same("backdrop from level " + std::to_string(level),
                    [&] {
                        glColor3f(stepped, stepped, stepped);
                        draw_masked_image(black_square, white_square);
                    },
                    [&] {
                        show.help_backdrop_level = level;
                        draw_help_backdrop(0.1f);
                    });
        EXPECT_EQ(show.help_backdrop_level, stepped);
    }
}

// What the restriction is for: the passes of the show's layers cover a small part of the window.
TEST_F(RestrictedLayers, PassesCoverLittleOfTheWindow) {
    const struct {
        const char* what;
        GLuint image, mask;
        float top, height;
        double most;  // of the window's area
    } layers[] = {{"panel", panel, panel_mask, 0.3f - 0.004f, 0.6f, 0.15},
                  {"help sheet", help_screen, help_mask, 0.3f, 0.6f, 0.5},
                  {"exit roll halfway", exit_image, exit_mask, 1.3f - 0.5f, 1.6f, 0.5},
                  {"caption A", caption_a, caption_a_mask, 0.3f, 0.6f, 0.05}};
    for (const auto& layer : layers) {
        PixelBox boxes[max_layer_boxes];
        const int count = masked_layer_boxes(layer.image, layer.mask, -0.4f, layer.top, 0.8f, layer.height, boxes);
        ASSERT_GT(count, 0) << layer.what;
        double area = 0;
        for (int i = 0; i < count; ++i) area += static_cast<double>(boxes[i].width) * boxes[i].height;
        EXPECT_LT(area / (800.0 * 600.0), layer.most) << layer.what;
    }
}

TEST_F(RestrictedLayers, LeavesTheStateOfTheFullPasses) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    const PixelBox nothing = {0, 600, 800, 0};  // shows nothing: the state still follows
    draw_masked_image_within(panel, panel_mask, &nothing, 1);
    GLint source = 0, destination = 0, bound = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_EQ(static_cast<GLuint>(bound), panel);
}
