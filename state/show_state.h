// The one record of mutable show state. Every part of the program reads and writes its fields
// directly, on the one program thread; it is initialised statically and never reset.
#pragma once

#include "platform/sound/bass.h"
#include "platform/win32/win32.h"

struct ShowState {
    // Start-up and window
    bool start_confirmed = true;     // the setup dialog was not cancelled
    bool windowed = false;           // windowed mode was chosen in the setup dialog
    HBITMAP setup_bitmap = nullptr;  // the banner painted by the setup dialog
    HWND main_window = nullptr;      // the show's window
    bool fullscreen_active = true;   // false from the minimise button until the mode is re-entered

    // Show phases and fades
    bool intro_active = true;          // the intro runs; once false, never true again
    float intro_picture_level = 0.0f;  // grey level of the intro picture
    float caption_a_level = 0.2f;      // grey level of intro caption A
    float caption_b_level = 0.2f;      // grey level of intro caption B
    float caption_a_shift = 0.0f;      // horizontal shift of caption A
    float caption_b_shift = 0.0f;      // horizontal shift of caption B
    float background_level = 1.0f;    // grey level of the background painting; never changed
    float flash_level = 1.0f;          // level of the additive flash over the scene
    bool help_visible = false;         // the help overlay is shown
    float help_backdrop_level = 1.0f;  // grey level of the dimmed backdrop under help and exit
    bool exit_requested = false;       // the exit roll runs; once true, never false again
    float exit_shift = -1.52f;         // vertical shift of the exit roll
    float frame_counter = 0.0f;        // +1 per drawn frame; drives the glow pulse

    // Control panel and pointer
    float panel_offset = 0.0f;  // vertical offset of the panel: 0 shown, lower when sliding away
    int idle_frames = 0;        // frames counted while the panel is shown
    bool panel_hidden = false;  // the panel has slid away
    int mouse_x = 0;            // pointer x of the last WM_MOUSEMOVE, client pixels from the left
    int mouse_y = 0;            // pointer y of the last WM_MOUSEMOVE, client pixels from the top

    // Music
    int track_index = 0;             // current playlist entry
    HSTREAM stream = 0;              // the audio library's handle of the current stream
    HSTREAM next_stream = 0;         // the next track, opened and queued to follow the current
    int next_track_index = -1;       // its playlist entry; -1 while none has been tried
    bool stopped = false;            // stopped: the next play command restarts the track
    float progress_percent = 0.0f;   // decoded file position as a percentage of the file length
    HSTREAM progress_stream = 0;     // the stream progress_percent was last sampled from
    float spectrum[1024] = {};       // FFT magnitudes of what is being heard

    // Presentation constants and scratch
    float marquee_x = 8.0f;             // x position of the scrolling title
    float marquee_step = -0.04f;        // change of marquee_x per frame; never changed
    float marquee_char_width = 1.0f;    // width per character for the title's restart test
    int petal_index = 0;                // running petal index while the rosette is drawn
    int stream_a_count = 30;            // particles in stream A; never changed
    int stream_b_count = 20;            // particles in stream B; never changed
};

extern ShowState show;

// Moves a stored level, shift or offset by one step, as the show keeps its numbers: the sum is
// taken in double precision from the stored 32-bit value and stored back as a 32-bit float, so
// every fade and slide lands on the same values on every machine.
inline void step_float(float& value, double amount) { value = static_cast<float>(value + amount); }
