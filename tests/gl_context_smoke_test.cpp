/*
 * Clears a test context to red and reads one pixel back to check both steps.
 */
#include <gtest/gtest.h>

#include "tests/support/gl_test_context.h"

TEST(GlTestContext, ClearsAndReadsBack) {
    GlTestContext gl;
    ASSERT_TRUE(gl.ok());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::uint8_t rgb[3];
    gl.pixel(10, 10, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
}
