#include "bench/bench_gl_context.h"

#include <SDL.h>

bool make_bench_gl_context() {
    static SDL_GLContext context = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GLContext{};
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) return SDL_GLContext{};
        SDL_GLContext made = SDL_GL_CreateContext(window);
        if (made) SDL_GL_MakeCurrent(window, made);
        return made;
    }();
    return context != nullptr;
}
