#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "state/show_state.h"
#include "gfx/display_window.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"
#include "tests/support/gl_test_context.h"

namespace {

void build_once() {
    static bool built = false;
    if (!built) build_particle_paths();
    built = true;
}

struct Checkpoint {
    const char* what;
    const ParticleStream* stream;
    size_t index;
    double x, y;
    double tolerance;  // 0: the sample must equal the value exactly as a 32-bit float
};

TEST(ParticlePaths, SampleCountsFollowTheStepFactorsAndParticleCounts) {
    build_once();
    EXPECT_EQ(stream_a.path.size(), 11640u);
    EXPECT_EQ(stream_b.path.size(), 8600u);
    EXPECT_EQ(stream_a.keys.size(), 6u);
    EXPECT_EQ(stream_a.keys[1].steps, 4500);
    EXPECT_EQ(stream_b.keys[5].steps, 800);
}

TEST(ParticlePaths, CheckpointsLieOnTheHermiteCurve) {
    build_once();
    const Checkpoint checkpoints[] = {
        {"A start", &stream_a, 0, -0.088, 0.015, 0},
        {"A key 2", &stream_a, 4500, -0.007, 0.005, 0},
        {"A key 3", &stream_a, 7200, 0.027, -0.015, 0},
        {"A key 4", &stream_a, 8640, 0.028, -0.028, 0},
        {"A key 5", &stream_a, 10440, -0.002, -0.039, 0},
        {"A middle of segment 1", &stream_a, 2250, -0.0475, 0.01, 1e-7},
        {"A middle of segment 2", &stream_a, 5850, 0.010125, -0.004875, 1e-7},
        {"A middle of segment 3", &stream_a, 7920, 0.02175, -0.02725, 1e-7},
        {"A last point, short of key 6", &stream_a, 11639, 0.0340124, -0.0619875, 1e-6},
        {"B start", &stream_b, 0, 0.026, 0.01, 0},
        {"B key 2", &stream_b, 2400, -0.002, 0.007, 0},
    };
    for (const Checkpoint& c : checkpoints) {
        SCOPED_TRACE(c.what);
        const PathPoint& p = c.stream->path.at(c.index);
        if (c.tolerance == 0) {
            EXPECT_EQ(p.x, static_cast<float>(c.x));
            EXPECT_EQ(p.y, static_cast<float>(c.y));
        } else {
            EXPECT_NEAR(p.x, c.x, c.tolerance);
            EXPECT_NEAR(p.y, c.y, c.tolerance);
        }
        EXPECT_EQ(p.z, -0.1f);
    }
    // The last key itself never becomes a point: both paths end one step short of it.
    EXPECT_NE(stream_a.path.back().x, 0.034f);
    EXPECT_NE(stream_b.path.back().x, 0.034f);
}

class ParticleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        build_once();
        // A plain white sprite texture so that what is drawn shows as the sprite's square.
        std::vector<unsigned char> white(8 * 8 * 3, 255);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, white.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glEnable(GL_TEXTURE_2D);
        particle_glow.set_texture(texture);
        glViewport(0, 0, picture_width, picture_height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(field_of_view, static_cast<double>(picture_width) / picture_height,
                       static_cast<double>(0.1f), 10000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (auto* s : {&stream_a, &stream_b})
            for (float& p : s->positions) p = 0.0f;
    }
    GlTestContext gl;
    GLuint texture = 0;
};

TEST_F(ParticleDrawing, ParticlesAdvanceByTheirSpeedAndWrapToExactlyZero) {
    const int frames = 7;
    for (int k = 0; k < frames; ++k) draw_particle_streams();
    for (int j = 0; j < 30; ++j) EXPECT_EQ(stream_a.positions[j], static_cast<float>(frames * (j + 1)));
    for (int j = 0; j < 20; ++j) EXPECT_EQ(stream_b.positions[j], static_cast<float>(frames * (j + 1)));

    // The slowest particle is drawn at the last point, then restarts; so does the fastest at the
    // last multiple of its speed.
    stream_a.positions[0] = 11639.0f;
    stream_a.positions[29] = 11610.0f;
    draw_particle_streams();
    EXPECT_EQ(stream_a.positions[0], 0.0f);
    EXPECT_EQ(stream_a.positions[29], 0.0f);
}

TEST_F(ParticleDrawing, SpritesAtTheNearDistanceStayVisible) {
    // Put every particle of stream A at key 3 (late on the path: bright and large), and keep
    // stream B at its start, where it is black and of size 0.
    for (float& p : stream_a.positions) p = 7200.0f;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_particle_streams();

    // Key 3 at (0.027, -0.015) in the plane 0.1 away projects to about (535, 375) in window pixels.
    const double half_height = 0.1 * std::tan(field_of_view / 2 * M_PI / 180);
    const int cx = static_cast<int>(400 + 0.027 / (half_height * 4 / 3) * 400);
    const int cy = static_cast<int>(300 + 0.015 / half_height * 300);
    std::uint8_t rgb[3];
    gl.pixel(cx, cy, rgb);
    EXPECT_GT(rgb[0], 100) << "at " << cx << "," << cy;
    gl.pixel(100, 100, rgb);
    EXPECT_EQ(rgb[0], 0);
}

}  // namespace
