// Frames of the main phase (plain, with the help sheet, with the exit roll) as the program makes
// them: compose_frame, then SwapBuffers on the show's 800 x 600 window. Against floors measured
// in the same run, interleaved frame by frame:
//   floor_a  one bare full-screen textured layer, cleared, drawn straight into the window's back
//            buffer and swapped: the least a frame of this show can cost;
//   floor_b  the same layer drawn into an 800 x 600 off-screen framebuffer, copied onto the
//            back buffer and swapped (a frame presented through a copy);
//   floor_n  as floor_a with the variant's bare layers as this benchmark first counted them:
//            3 for the plain frame (background, panel image and mask), 7 with an overlay (plus
//            backdrop and sheet or roll, two passes each);
//   floor_3  as floor_a with three bare layers, a stricter floor for the overlays: one layer
//            for each picture the frame shows full screen (scene, backdrop, sheet or roll).
// Times are wall-clock medians per frame (the GL driver renders on threads of its own, so the
// main thread's CPU says little); cpu_* are the whole process's CPU time per frame, means.
// x_a, x_b, x_n, x_3 are ratios of medians. Compose-only variants (no present) are there too.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "state/show_state.h"
#include "bench/bench_gl_context.h"
#include "gfx/display_window.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32_internal.h"
#include "show/frame_composer.h"

namespace {

enum Variant { main_phase, with_help, with_exit_roll };
const int bare_layers[] = {3, 7, 7};

void set_scene(Variant variant) {
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.progress_percent = 50.0f;
    show.panel_hidden = false;
    show.panel_offset = 0;
    show.idle_frames = 0;
    show.mouse_x = 395;  // over the play button: one hover glow
    show.mouse_y = 587;
    for (int i = 0; i < 12; ++i) show.spectrum[i] = 0.05f + 0.01f * static_cast<float>(i);
    show.help_visible = variant == with_help;
    show.exit_requested = variant == with_exit_roll;
    show.help_backdrop_level = 1.0f;
}

// The framebuffer-object calls the copy floor needs (OpenGL 3.0).
struct Fbo {
    PFNGLGENFRAMEBUFFERSPROC Gen = nullptr;
    PFNGLBINDFRAMEBUFFERPROC Bind = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC Attach = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRb = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRb = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC Storage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC Blit = nullptr;
    GLuint framebuffer = 0;
};

Fbo& copy_surface() {
    static Fbo f = [] {
        Fbo f;
        f.Gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        f.Bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        f.Attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
        f.GenRb = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
        f.BindRb = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
        f.Storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(SDL_GL_GetProcAddress("glRenderbufferStorage"));
        f.Blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint buffers[2];
        f.GenRb(2, buffers);
        f.BindRb(GL_RENDERBUFFER, buffers[0]);
        f.Storage(GL_RENDERBUFFER, GL_RGBA8, picture_width, picture_height);
        f.BindRb(GL_RENDERBUFFER, buffers[1]);
        f.Storage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, picture_width, picture_height);
        f.BindRb(GL_RENDERBUFFER, 0);
        f.Gen(1, &f.framebuffer);
        f.Bind(GL_FRAMEBUFFER, f.framebuffer);
        f.Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        f.Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        f.Bind(GL_FRAMEBUFFER, previous);
        return f;
    }();
    return f;
}

void draw_bare_layers(int count) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(0, 0, picture_width, picture_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(field_of_view, static_cast<double>(picture_width) / picture_height, 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, background);
    for (int i = 0; i < count; ++i) {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0); glVertex3f(-0.4f, 0.3f, -0.5f);
        glTexCoord2f(0, 1); glVertex3f(-0.4f, -0.3f, -0.5f);
        glTexCoord2f(1, 1); glVertex3f(0.4f, -0.3f, -0.5f);
        glTexCoord2f(1, 0); glVertex3f(0.4f, 0.3f, -0.5f);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
}

// A floor frame, presented straight (through_copy false) or through an off-screen copy. It
// goes around the platform layer so that it costs the same whatever the platform does.
void floor_frame(int layers, bool through_copy, bool present) {
    GLint program_binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &program_binding);
    Fbo& f = copy_surface();
    f.Bind(GL_FRAMEBUFFER, through_copy ? f.framebuffer : 0);
    draw_bare_layers(layers);
    if (present) {
        if (through_copy) {
            f.Bind(GL_DRAW_FRAMEBUFFER, 0);
            f.Bind(GL_READ_FRAMEBUFFER, f.framebuffer);
            glClear(GL_COLOR_BUFFER_BIT);
            f.Blit(0, 0, picture_width, picture_height, 0, 0, picture_width, picture_height,
                   GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        SDL_GL_SwapWindow(show.main_window->sdl);
    }
    glFinish();
    f.Bind(GL_FRAMEBUFFER, program_binding);
}

void program_frame(bool present) {
    show.exit_shift = -1.52f;  // the roll held at its start, so that it never ends the show
    compose_frame();
    if (present) SwapBuffers(device_context);
    glFinish();
}

// Messages that came in meanwhile (exposure, focus), handled as the main loop would.
void drain_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        DispatchMessageA(&message);
    }
}

struct Sample {
    std::vector<double> wall;
    double cpu = 0;
    template <typename F>
    void measure(F work) {
        const std::clock_t cpu_start = std::clock();
        const auto start = std::chrono::steady_clock::now();
        work();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    }
    double median() {
        std::sort(wall.begin(), wall.end());
        return wall.empty() ? 0 : wall[wall.size() / 2];
    }
    double cpu_mean() const { return wall.empty() ? 0 : cpu / static_cast<double>(wall.size()); }
};

void run_frames(benchmark::State& state, bool present) {
    if (!make_bench_gl_context()) {
        state.SkipWithError("no show window or no pictures (needs DISPLAY, run from the project root)");
        return;
    }
    const Variant variant = static_cast<Variant>(state.range(0));
    set_scene(variant);
    Sample frame, floor_a, floor_b, floor_n, floor_3;
    for (auto _ : state) {
        frame.measure([&] { program_frame(present); });
        floor_a.measure([&] { floor_frame(1, false, present); });
        floor_b.measure([&] { floor_frame(1, true, present); });
        floor_n.measure([&] { floor_frame(bare_layers[variant], false, present); });
        if (variant != main_phase) floor_3.measure([&] { floor_frame(3, false, present); });
        state.PauseTiming();
        drain_messages();
        state.ResumeTiming();
    }
    const double f = frame.median(), a = floor_a.median(), b = floor_b.median();
    state.counters["frame_ms"] = f * 1000;
    state.counters["floor_a_ms"] = a * 1000;
    state.counters["floor_b_ms"] = b * 1000;
    state.counters["x_a"] = f / a;
    state.counters["x_b"] = f / b;
    state.counters["cpu_ms"] = frame.cpu_mean() * 1000;
    state.counters["cpu_floor_a_ms"] = floor_a.cpu_mean() * 1000;
    state.counters["cpu_x_a"] = frame.cpu_mean() / floor_a.cpu_mean();
    const double n = floor_n.median();
    state.counters["floor_n_ms"] = n * 1000;
    state.counters["x_n"] = f / n;
    if (variant != main_phase) {
        const double three = floor_3.median();
        state.counters["floor_3_ms"] = three * 1000;
        state.counters["x_3"] = f / three;
    }
}

void BM_Frame(benchmark::State& state) { run_frames(state, true); }
void BM_ComposeOnly(benchmark::State& state) { run_frames(state, false); }

BENCHMARK(BM_Frame)->Arg(main_phase)->Arg(with_help)->Arg(with_exit_roll)->ArgName("variant")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_ComposeOnly)->Arg(main_phase)->Arg(with_help)->Arg(with_exit_roll)->ArgName("variant")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
