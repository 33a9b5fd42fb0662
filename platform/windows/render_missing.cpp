// TEMPORARY, until the Windows build has its own windowless context (WGL on a hidden window)
// and links FFmpeg's libraries: the calls of platform/video/video.h and
// platform/sound/track_samples.h as on a machine that cannot make a video, so that tamvisk.exe
// links and tamvisk --render says why it cannot, in one line, with status 1.
// Implements every call of both headers as failing at the first step.
#include "platform/sound/track_samples.h"
#include "platform/video/video.h"

#include <algorithm>

bool read_track_samples(const std::string&, std::vector<float>&, std::string* why) {
    *why = "this Windows build cannot make videos yet";
    return false;
}
void track_spectrum(const float*, std::size_t, std::size_t, float* magnitudes) {
    std::fill(magnitudes, magnitudes + 1024, 0.0f);
}
bool open_render_surface(int, int, std::string* why) {
    *why = "this Windows build cannot make videos yet";
    return false;
}
void close_render_surface() {}
bool open_video_file(const VideoRequest&, std::string* why) {
    *why = "this Windows build cannot make videos yet";
    return false;
}
bool add_video_frame(std::string*) { return false; }
bool close_video_file(std::string*) { return false; }
void abandon_video_file() {}
void watch_for_interrupt() {}
bool interrupted() { return false; }
void show_progress(const char*, bool) {}
