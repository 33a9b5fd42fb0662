// The GL view operations and default state, read back from a real Mesa context.
#include <gtest/gtest.h>

#include "gfx/display_window.h"
#include "tests/support/gl_test_context.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// The matrix gluPerspective makes, column-major, computed here from its definition.
void expected_perspective(double fov_degrees, double aspect, double near_plane, double far_plane, double m[16]) {
    // Cotangent of half the angle, in radians: 90 degrees gives tan(pi/4) = 1, so f is 1.
    const double f = 1.0 / std::tan(fov_degrees * M_PI / 360.0);
    for (int i = 0; i < 16; ++i) m[i] = 0.0;
    m[0] = f / aspect;
    m[5] = f;
    // Together with element 14 this maps the near plane to depth -1 and the far plane to 1 after
    // the division by w.
    m[10] = (far_plane + near_plane) / (near_plane - far_plane);
    // Row 3 of column 2: it makes w equal to -z, the distance in front of the eye.
    m[11] = -1.0;
    m[14] = 2.0 * far_plane * near_plane / (near_plane - far_plane);
}

TEST(GlView, PerspectiveSetsTruncatedViewportAndUntruncatedAspect) {
    GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    // The viewport is cut to whole pixels but the aspect keeps its fractions: 173.2 by 13.99 gives
    // a viewport of 173 by 13 and an aspect of about 12.38, where 173 / 13 would be about 13.31.
    const struct {
        float x, y, width, height, fov;
        bool region;
        GLint viewport[4];
        double aspect;
    } cases[] = {
        {0, 0, picture_width, picture_height, field_of_view, false, {0, 0, 800, 600}, 800.0 / 600.0},
        {0, 0, 800, 0, 45, false, {0, 0, 800, 1}, 800.0},  // height 0 counts as 1
        {192.9f, 7.5f, 173.2f, 13.99f, 45, true, {192, 7, 173, 13}, double(173.2f / 13.99f)},
        {192, 7, 173, 13, 45, true, {192, 7, 173, 13}, 173.0 / 13.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(1, 2, 3);  // something for the operation to reset
        if (c.region)
            GlWindow::set_perspective_region(c.x, c.y, c.width, c.height, c.fov);
        else
            GlWindow::set_perspective(c.width, c.height, c.fov);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.viewport[i]) << "viewport " << i;

        double projection[16], expected[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        expected_perspective(c.fov, c.aspect, double(0.1f), 10000.0, expected);
        // The tolerance follows each element's size; the added 1e-6 serves the elements expected
        // to be 0, where the relative part vanishes.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(projection[i], expected[i], std::fabs(expected[i]) * 1e-5 + 1e-6) << "element " << i;

        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        double modelview[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        // Indices 0, 5, 10 and 15 are the diagonal, so this expects an exact identity with nothing
        // left of the translation.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0 : 0.0);
    }
    // GL keeps an error until it is read, so one check covers all the cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlView, DefaultsAndTexgenSwitches) {
    GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    // GL starts with a clear colour of all zeros, so without this the check below would pass even
    // if the defaults never set it.
    glClearColor(1, 1, 1, 1);
    GlWindow::apply_gl_defaults();
    GLint value;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);

    GLuint texture;
    // Generated names are never 0, so the binding check cannot be met by the default texture.
    glGenTextures(1, &texture);
    enable_sphere_map(static_cast<int>(texture));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), texture);
    // GL defines sphere mapping for S and T only, so R has no mode to check here, although its
    // switch is turned on and off with theirs.
    for (GLenum coord : {GL_S, GL_T}) {
        glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &value);
        EXPECT_EQ(value, GL_SPHERE_MAP);
    }
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) EXPECT_TRUE(glIsEnabled(gen));
    disable_texgen();
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) EXPECT_FALSE(glIsEnabled(gen));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
