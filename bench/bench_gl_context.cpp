#include "bench/bench_gl_context.h"

#include <GL/gl.h>

#include <chrono>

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

double seconds_since(std::chrono::steady_clock::time_point* mark) {
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - *mark).count();
    *mark = now;
    return seconds;
}

// WinMain's start-up, windowed, without the dialog.
bool start_show() {
    auto start = std::chrono::steady_clock::now(), mark = start;
    WNDCLASSA window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    input_message_handler = handle_input_message;
    window_class.lpfnWndProc = main_window_proc;
    window_class.lpszClassName = "klasa_okna";
    RegisterClassA(&window_class);
    show.windowed = true;
    show.main_window = open_display_window(800, 600, 32, nullptr, "klasa_okna", "Tamvisk", true);
    if (!show.main_window) return false;
    ShowCursor(FALSE);
    times.window_and_context = seconds_since(&mark);

    create_outline_font();
    times.outline_font = seconds_since(&mark);
    load_embedded_textures();
    times.textures = seconds_since(&mark);

    button_glow.set_texture(glow_sprite);
    particle_glow.set_texture(particle_sprite);
    read_playlist();
    build_particle_paths();
    player::start_current_track();
    ShowWindow(show.main_window, SW_SHOW);
    UpdateWindow(show.main_window);
    SetFocus(show.main_window);
    ShowCursor(FALSE);
    times.rest = seconds_since(&mark);

    compose_frame();
    SwapBuffers(device_context);
    glFinish();
    times.first_frame = seconds_since(&mark);
    times.total = std::chrono::duration<double>(mark - start).count();
    // The frames measured later follow a state the benchmarks set; the music would only add
    // its decoding to every figure alike.
    player::pause();
    return background != 0;
}

}  // namespace

bool make_bench_gl_context() {
    static bool started = start_show();
    return started;
}

const StartUpTimes& start_up_times() { return times; }
