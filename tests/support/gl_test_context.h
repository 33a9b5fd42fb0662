// A real OpenGL context for tests that render with Mesa and read pixels back: a hidden
// 800 x 600 SDL window with a double-buffered compatibility context, made current on creation.
#pragma once

#include <GL/gl.h>

#include "gfx/display_window.h"

#include <cstdint>
#include <vector>

class GlTestContext {
public:
    explicit GlTestContext(int width = picture_width, int height = picture_height);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    // RGB bytes of the back buffer, rows from the top of the window down.
    std::vector<std::uint8_t> read_rgb() const;
    // One pixel in window coordinates counted from the top-left corner.
    void pixel(int x, int y, std::uint8_t rgb[3]) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    void* window_ = nullptr;
    void* context_ = nullptr;
};
