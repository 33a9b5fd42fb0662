// What a piece of drawing sends to the rasteriser, caught with GL feedback (GL_3D): each
// polygon, line and point after projection and clipping, in window coordinates with depth.
// Needs a current GL context (tests/support/gl_test_context.h).
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <vector>

struct FeedbackVertex {
    float x, y, z;  // window pixels from the bottom-left corner; depth 0 (near) .. 1 (far)
};

struct Feedback {
    bool overflowed = false;
    std::vector<std::vector<FeedbackVertex>> polygons;
    int lines = 0;
    int points = 0;
    std::vector<float> raw;  // the buffer as GL wrote it, for exact comparisons
};

template <typename Draw>
Feedback capture_feedback(Draw draw, std::size_t capacity = std::size_t{1} << 22) {
    std::vector<GLfloat> buffer(capacity);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    Feedback result;
    if (used < 0) {
        result.overflowed = true;
        return result;
    }
    result.raw.assign(buffer.begin(), buffer.begin() + used);
    auto vertex = [&](GLint& i) {
        FeedbackVertex v{buffer[i], buffer[i + 1], buffer[i + 2]};
        i += 3;
        return v;
    };
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        switch (token) {
        case GL_POLYGON_TOKEN: {
            const GLint count = static_cast<GLint>(buffer[i++]);
            std::vector<FeedbackVertex> polygon;
            for (GLint k = 0; k < count; ++k) polygon.push_back(vertex(i));
            result.polygons.push_back(polygon);
            break;
        }
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            vertex(i);
            vertex(i);
            ++result.lines;
            break;
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            vertex(i);
            ++result.points;
            break;
        case GL_PASS_THROUGH_TOKEN: ++i; break;
        default: i = used; break;
        }
    }
    return result;
}
