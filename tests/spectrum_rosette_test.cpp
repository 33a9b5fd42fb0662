/*
 * Checks draw_spectrum_rosette from outside: by the pixels it leaves, by the vertices GL reports
 * in feedback mode, and by the GL state it hands back. The bins go in through the global
 * show.spectrum, which the fixture resets along with the view before a test body runs. Two of the
 * tests go through feed_rosette, which replaces rasterising with a list of transformed vertices,
 * so lengths and colours can be compared as numbers.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "state/show_state.h"
#include "show/spectrum_rosette.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/picture_fixtures.h"

namespace {

// A vertex of the rosette as the GL transformed it: window position and clamped colour.
struct FedVertex {
    float x, y, z, r, g, b, a;
};

class Rosette : public ::testing::Test {
protected:
    void SetUp() override {
        // The context has to exist before set_show_view makes its GL calls; a fatal assertion here
        // also keeps the test body from running without one.
        ASSERT_TRUE(gl.ok());
        set_show_view();
        show = ShowState{};
    }

    // Draws the rosette in feedback mode and returns every polygon vertex it produced.
    std::vector<FedVertex> feed_rosette() {
        // The buffer must be handed to GL before feedback mode is entered. If the drawing
        // overflowed it, glRenderMode would return a negative count, the loop below would not run
        // and the caller would get an empty vector, which is why callers assert that it is not
        // empty.
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw_spectrum_rosette();
        const int used = glRenderMode(GL_RENDER);
        std::vector<FedVertex> vertices;
        for (int i = 0; i < used;) {
            const int token = static_cast<int>(buffer[i++]);
            if (token != GL_POLYGON_TOKEN) {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
            // A polygon record is the token, a vertex count, then seven floats a vertex in
            // GL_3D_COLOR: a quad takes 2 + 4 x 7 = 30 values. Any other token has a different
            // layout, so parsing stops there rather than reading on out of step.
            const int count = static_cast<int>(buffer[i++]);
            for (int v = 0; v < count; ++v, i += 7)
                vertices.push_back({buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3],
                                    buffer[i + 4], buffer[i + 5], buffer[i + 6]});
        }
        return vertices;
    }

    GlTestContext gl;
};

TEST_F(Rosette, SilenceAddsNothingToThePicture) {
    // The background is not black, so both darkening and brightening would change the bytes that
    // are compared.
    glClearColor(0.4f, 0.3f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::vector<std::uint8_t> before = gl.read_rgb();
    draw_spectrum_rosette();
    EXPECT_EQ(gl.read_rgb(), before);
    EXPECT_EQ(show.petal_index, 12);
}

TEST_F(Rosette, PetalLengthIsEightTimesItsBin) {
    // Only petal 0 has a length: 8 x 0.125 = 1 unit from the apex along its own -y axis.
    show.spectrum[0] = 0.125f;
    const std::vector<FedVertex> vertices = feed_rosette();
    ASSERT_FALSE(vertices.empty());

    // Where the GL puts the apex and the tip of petal 0, from the rosette's own placement.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-0.15f, 1.6f, -5.0f);
    glRotatef(-91.0f, 1.0f, 1.0f, 0.0f);
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The matrices are already copied out, so the modelview can go back to identity; gluProject
    // works from the copies and yields window coordinates like those in the feedback buffer.
    glLoadIdentity();
    GLdouble apex[3], tip[3];
    gluProject(0, 0, 0, model, projection, viewport, &apex[0], &apex[1], &apex[2]);
    gluProject(0, -1, 0, model, projection, viewport, &tip[0], &tip[1], &tip[2]);

    // The farthest vertex from the apex is a base corner of petal 0, a half-width from the tip.
    double farthest = 0;
    for (const FedVertex& v : vertices)
        farthest = std::max(farthest, std::hypot(v.x - apex[0], v.y - apex[1]));
    const double tip_distance = std::hypot(tip[0] - apex[0], tip[1] - apex[1]);
    // A tip more than 20 pixels away keeps the 2 pixel tolerance below a tenth of the length. The
    // corner lies slightly beyond the tip: with a length of 100 and a half-width of 10 it would be
    // at about 100.5.
    EXPECT_GT(tip_distance, 20.0);
    EXPECT_NEAR(farthest, tip_distance, 2.0);
}

TEST_F(Rosette, ColourFollowsOnlyTheThreeLowestBinsAndSaturates) {
    struct Case {
        const char* what;
        float bins[12];
        float r, g, b;
    };
    const Case cases[] = {
        {"low bins only", {0.05f, 0.1f, 0.1f}, 0.8f, 0.6f, 0.4f},
        {"same low bins, loud upper bins", {0.05f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f},
         0.8f, 0.6f, 0.4f},
        {"saturated", {0.2f, 0.5f, 0.3f}, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bins left out of an initialiser are zero, so copying all twelve also wipes the loud
        // upper bins of the case before.
        std::copy(std::begin(c.bins), std::end(c.bins), show.spectrum);
        const std::vector<FedVertex> vertices = feed_rosette();
        ASSERT_FALSE(vertices.empty());
        for (const FedVertex& v : vertices) {
            EXPECT_NEAR(v.r, c.r, 1e-3);
            EXPECT_NEAR(v.g, c.g, 1e-3);
            EXPECT_NEAR(v.b, c.b, 1e-3);
        }
    }
}

TEST_F(Rosette, LeavesTheStateTheComposerReliesOn) {
    show.spectrum[0] = 0.1f;
    draw_spectrum_rosette();
    GLint blend_src, blend_dst, depth_func;
    glGetIntegerv(GL_BLEND_SRC, &blend_src);
    glGetIntegerv(GL_BLEND_DST, &blend_dst);
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(blend_src, GL_ONE);
    EXPECT_EQ(blend_dst, GL_ONE_MINUS_SRC_COLOR);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(depth_func, GL_ALWAYS);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    GLfloat model[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, model);
    // In a 4 x 4 matrix the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5. The
    // comparison is exact, so a matrix brought back by inverse rotations, with their rounding,
    // could fail it.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(model[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

}  // namespace
