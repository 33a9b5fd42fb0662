// One composed frame of the main phase (plain, with the help sheet, with the exit roll) against
// its floor measured in the same run: the same number of bare full-screen textured layers
// (background, panel image and mask; plus backdrop and sheet or roll), cleared and finished
// alike. The "x_floor" counter is the ratio. 800 x 600 on Mesa, through a hidden SDL window.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>

#include "state/show_state.h"
#include "bench/bench_gl_context.h"
#include "gfx/texture_loader.h"
#include "show/frame_composer.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"

namespace {

enum Variant { main_phase, with_help, with_exit_roll };
const int full_screen_layers[] = {3, 7, 7};

bool prepare() {
    static bool ready = [] {
        if (!make_bench_gl_context()) return false;
        load_embedded_textures();
        button_glow.set_texture(glow_sprite);
        particle_glow.set_texture(particle_sprite);
        build_particle_paths();
        return background != 0;
    }();
    return ready;
}

void set_scene(Variant variant) {
    show = ShowState{};
    show.intro_active = false;
    show.flash_level = -0.005f;
    show.progress_percent = 50.0f;
    for (int i = 0; i < 12; ++i) show.spectrum[i] = 0.05f + 0.01f * static_cast<float>(i);
    show.help_visible = variant == with_help;
    show.exit_requested = variant == with_exit_roll;
}

void draw_bare_layers(int count) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(61.8, 800.0 / 600.0, 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ComposeFrame(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("no GL context or no pictures (set DISPLAY or SDL_VIDEODRIVER=offscreen)");
        return;
    }
    const Variant variant = static_cast<Variant>(state.range(0));
    set_scene(variant);
    double composing = 0, floor = 0;
    for (auto _ : state) {
        // Hold the roll at its start so that it never ends the show during the run.
        show.exit_shift = -1.52f;
        auto start = std::chrono::steady_clock::now();
        compose_frame();
        glFinish();
        composing += seconds_since(start);

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        draw_bare_layers(full_screen_layers[variant]);
        glFinish();
        floor += seconds_since(start);
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floor * 1000 / static_cast<double>(state.iterations());
    state.counters["x_floor"] = composing / floor;
}
BENCHMARK(BM_ComposeFrame)->Arg(main_phase)->Arg(with_help)->Arg(with_exit_roll)
    ->ArgName("variant")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
