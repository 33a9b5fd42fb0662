/*
 * Brings up SDL video, a hidden window and a GL context in that order, and reads the back buffer
 * for tests. A failure at any step prints SDL's error and leaves context_ null, which is what ok()
 * reports. Both readers convert between GL's bottom-up rows and the top-down rows that tests use.
 */
#include "tests/support/gl_test_context.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

GlTestContext::GlTestContext(int width, int height) : width_(width), height_(height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "GlTestContext: %s\n", SDL_GetError());
        return;
    }
    // SDL applies these attributes when the window and context are created, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* w = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        std::fprintf(stderr, "GlTestContext: %s\n", SDL_GetError());
        return;
    }
    // Stored before the context is attempted, so the destructor can destroy the window even if
    // that fails.
    window_ = w;
    context_ = SDL_GL_CreateContext(w);
    if (!context_) {
        std::fprintf(stderr, "GlTestContext: %s\n", SDL_GetError());
        return;
    }
    SDL_GL_MakeCurrent(w, context_);
    glViewport(0, 0, width, height);
}

GlTestContext::~GlTestContext() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<std::uint8_t> GlTestContext::read_rgb() const {
    std::vector<std::uint8_t> bottom_up(static_cast<size_t>(width_) * height_ * 3);
    // The default alignment of 4 pads rows: 5 pixels, 15 bytes, would take 16 and overrun this
    // tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down(bottom_up.size());
    const size_t row = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y)
        std::copy_n(&bottom_up[(height_ - 1 - y) * row], row, &top_down[y * row]);
    return top_down;
}

void GlTestContext::pixel(int x, int y, std::uint8_t rgb[3]) const {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // In a window 600 high, y = 0 from the top is GL row 599.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}
