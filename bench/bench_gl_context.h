// The benchmarks' show: the program's own start-up after the setup dialog (window class, an
// 800 x 600 window with its GL context through the platform layer, outline font, the sixteen
// textures, glow sprites, playlist, particle paths, first track, window shown, first frame
// presented), run once per process and timed step by step. Every benchmark draws into this
// window, as the program does. Needs a desktop (DISPLAY) and the project root as the current
// directory (music/music.cfg); SDL_AUDIODRIVER=dummy keeps the sound off.
#pragma once

// Seconds of the start-up steps, from the Return in the dialog to the first frame: wall clock, and
// the whole process's CPU time (steadier on a busy machine).
struct StepTimes {
    double window_and_context = 0;  // register the class, open_display_window
    double outline_font = 0;        // create_outline_font: the glyph outlines
    double textures = 0;            // load_embedded_textures
    double rest = 0;                // glow sprites, playlist, paths, first track, show the window
    double first_frame = 0;         // compose_frame and SwapBuffers of the first frame
    double total = 0;
};
struct StartUpTimes {
    StepTimes wall, cpu;
};

// Starts the show once; false when no window or no textures could be made.
bool make_bench_gl_context();
const StartUpTimes& start_up_times();
