/*
 * Brings the whole show up once for the benchmarks and records what each step cost. start_show
 * runs the steps in order and calls the stopwatch after each group, which writes the wall and CPU
 * seconds into the shared times. make_bench_gl_context triggers that run and remembers its
 * outcome, so start_up_times has figures only after it was called.
 */
#include "bench/bench_gl_context.h"

#include <GL/gl.h>

#include <chrono>
#include <ctime>

#include "state/show_state.h"
#include "app/input.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "gfx/texture_loader.h"
#include "show/frame_composer.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"

namespace {

StartUpTimes times;

// Marks the end of one step in both clocks.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall_start = std::chrono::steady_clock::now(), wall = wall_start;
    std::clock_t cpu_start = std::clock(), cpu = cpu_start;
    // The member pointer picks the same field in both clocks' records. Each lap also rewrites
    // total, measured from construction, so the last lap leaves the full start-up time.
    void lap(double StepTimes::*step) {
        const auto wall_now = std::chrono::steady_clock::now();
        const std::clock_t cpu_now = std::clock();
        times.wall.*step = std::chrono::duration<double>(wall_now - wall).count();
        times.cpu.*step = static_cast<double>(cpu_now - cpu) / CLOCKS_PER_SEC;
        wall = wall_now;
        cpu = cpu_now;
        times.wall.total = std::chrono::duration<double>(wall_now - wall_start).count();
        times.cpu.total = static_cast<double>(cpu_now - cpu_start) / CLOCKS_PER_SEC;
    }
};

// WinMain's start-up, windowed, without the dialog.
bool start_show() {
    Stopwatch watch;
    WNDCLASSA window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    input_message_handler = handle_input_message;
    window_class.lpfnWndProc = main_window_proc;
    window_class.lpszClassName = window_class_name;
    RegisterClassA(&window_class);
    show.windowed = true;
    show.main_window = open_display_window(picture_width, picture_height, picture_bits_per_pixel,
                                           nullptr, window_class_name, "Tamvisk", true);
    // The times stay zero in this case, as no lap has been taken yet.
    if (!show.main_window) return false;
    ShowCursor(FALSE);
    watch.lap(&StepTimes::window_and_context);

    create_outline_font();
    watch.lap(&StepTimes::outline_font);
    load_embedded_textures();
    watch.lap(&StepTimes::textures);

    button_glow.set_texture(glow_sprite);
    particle_glow.set_texture(particle_sprite);
    read_playlist();
    build_particle_paths();
    player::start_current_track();
    ShowWindow(show.main_window, SW_SHOW);
    UpdateWindow(show.main_window);
    SetFocus(show.main_window);
    ShowCursor(FALSE);
    watch.lap(&StepTimes::rest);

    compose_frame();
    SwapBuffers(device_context);
    // Waits until GL has carried out the frame, so that its drawing is counted in this lap and not
    // in a later measurement.
    glFinish();
    watch.lap(&StepTimes::first_frame);
    // The frames measured later follow a state the benchmarks set; the music would only add
    // its decoding to every figure alike.
    player::pause();
    // Zero is never the name of a generated texture, so it tells that the background picture was
    // not made.
    return background != 0;
}

}  // namespace

bool make_bench_gl_context() {
    // The static is initialised on the first call only; later calls return the same result, and a
    // failed start is not tried again.
    static bool started = start_show();
    return started;
}

const StartUpTimes& start_up_times() { return times; }
