// Making a video of what the program draws, with no window and no display: a surface to draw
// into, the video file its frames and a sound track go into, and what a long job needs around
// it (a progress line, Ctrl-C). Calls of the platform's own, named for what they do; Windows has
// none of them either.
#pragma once

#include <cstddef>
#include <string>

// A GL context with no window, current on the calling thread, drawing into a surface of
// `width` x `height` pixels (RGBA, 24-bit depth, 8-bit stencil) that later calls read back.
// False, with the reason in `why`, when none can be made.
bool open_render_surface(int width, int height, std::string* why);
void close_render_surface();

struct VideoRequest {
    std::string path;                // the file to make; it appears only once complete
    int width = 800;                 // of the video, even; the surface is fitted into it, its
    int height = 600;                // shape kept, centred on black
    int frames_per_second = 60;
    int quality = 20;                // H.264's constant rate factor: lower is better and larger
    const float* sound = nullptr;    // interleaved stereo at 44100 Hz, silence past its end; the
                                     // sound track lasts exactly as long as the frames added
    std::size_t sound_frames = 0;
};

// Starts the file: a temporary one beside `request.path`. False, with the reason, when it
// cannot be made (an unwritable folder, a name whose container is not known).
bool open_video_file(const VideoRequest& request, std::string* why);
// The frame just drawn into the render surface, read back and handed to the encoder, which runs
// on a thread of its own. False, with the reason, once the file cannot be written (a full disk).
bool add_video_frame(std::string* why);
// Every frame and the sound track written and the file put in its place (replacing one there).
bool close_video_file(std::string* why);
// Stops, and removes what was written; nothing is left under either name.
void abandon_video_file();

// Ctrl-C, a hang-up and SIGTERM, from now on, set a flag instead of ending the process.
void watch_for_interrupt();
bool interrupted();

// `line` on standard error as the job's progress: on a terminal rewritten in place; elsewhere
// only the one with `last` set is written.
void show_progress(const char* line, bool last);
