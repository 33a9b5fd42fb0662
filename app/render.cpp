// A track rendered to a video. The show is started as WinMain starts it, minus the window and
// the sound: a surface with no display, the font, the pictures, the particle paths and a
// playlist of the one track. Then each video frame is one frame of the show, composed by the
// live show's compose_frame: the position and the spectrum it sees are those of the frame's own
// time (frame number / frames a second), as the player would have sampled them after the frame
// before, so every animation steps once a video frame and the picture follows the sound exactly.
// Depends on the show, the playlist and the platform's video calls; plays nothing.
#include "app/render.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "gfx/texture_loader.h"
#include "platform/report.h"
#include "platform/sound/track_samples.h"
#include "platform/video/video.h"
#include "show/frame_composer.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"
#include "state/show_state.h"

namespace {

// Sizes a video may have: even, as its halved colour planes need, and within what players and
// the H.264 encoder take.
constexpr int smallest_width = 160;
constexpr int smallest_height = 120;
constexpr int largest_width = 7680;
constexpr int largest_height = 4320;
constexpr int most_frames_per_second = 240;
constexpr int video_quality = 20;                  // H.264's constant rate factor
constexpr double progress_every_seconds = 0.5;     // how often the progress line is rewritten

int refuse(const char* format, const std::string& a, const std::string& b = "") {
    report_problem("render", format, a.c_str(), b.c_str());
    return 1;
}

// Why the video's size or rate cannot be made; "" when they can.
std::string check_video_shape(const CommandLine& command) {
    char text[200];
    const int w = command.video_width, h = command.video_height;
    if (w < smallest_width || h < smallest_height)
        std::snprintf(text, sizeof text, "the size %dx%d is too small: at least %dx%d", w, h, smallest_width, smallest_height);
    else if (w > largest_width || h > largest_height)
        std::snprintf(text, sizeof text, "the size %dx%d is too large: at most %dx%d", w, h, largest_width, largest_height);
    else if (w % 2 != 0 || h % 2 != 0)
        std::snprintf(text, sizeof text, "the size %dx%d is not even: both must be even numbers, such as %dx%d", w, h,
                      w + w % 2, h + h % 2);
    else if (command.video_fps > most_frames_per_second)
        std::snprintf(text, sizeof text, "%d frames a second is too many: at most %d", command.video_fps,
                      most_frames_per_second);
    else
        return "";
    return text;
}

// Why the video may not be written at `out`; "" when it may.
std::string check_destination(const std::string& audio, const std::string& out, bool force) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(out, error);
    if (!std::filesystem::exists(status)) return "";
    if (std::filesystem::is_directory(std::filesystem::status(out, error))) return "it is a folder";
    if (std::filesystem::equivalent(audio, out, error)) return "it is the track itself";
    if (!force) return "it exists already (--force replaces it)";
    return "";
}

// The show as WinMain starts it, on the render surface: font, pictures, sprites, the one
// track's playlist and the particle paths.
void start_show(const std::string& audio) {
    GlWindow::apply_gl_defaults();
    device_context = CreateCompatibleDC(nullptr);
    create_outline_font();
    load_embedded_textures();
    button_glow.set_texture(glow_sprite);
    particle_glow.set_texture(particle_sprite);
    playlist.paths = {audio};
    playlist.titles = {""};
    playlist.title_unread = {true};
    show.track_index = 0;
    track_title(0);
    build_particle_paths();
}

// The progress line: how far, how fast, how long still.
void report_progress(std::size_t done, std::size_t total, double seconds, bool last, const std::string& out) {
    char line[300];
    const double rate = seconds > 0 ? double(done) / seconds : 0.0;
    if (last)
        std::snprintf(line, sizeof line, "render: \"%s\" made: %zu frames in %.1f s, %.0f frames a second",
                      printable(out).c_str(), total, seconds, rate);
    else
        std::snprintf(line, sizeof line, "render: %3.0f %%, %zu of %zu frames, %.0f frames a second, %.0f s left",
                      100.0 * double(done) / double(total), done, total, rate,
                      rate > 0 ? double(total - done) / rate : 0.0);
    show_progress(line, last);
}

// Ctrl-C (or SIGTERM, a hang-up): what was written is gone; the line says so, ending the
// progress line on a terminal.
int stopped(const std::string& out) {
    const std::string line = "render: stopped before the end; \"" + printable(out) + "\" is not made";
    show_progress(line.c_str(), true);
    return 130;
}

}  // namespace

int render_track(const CommandLine& command) {
    const std::string& audio = command.paths[0];
    const std::string& out = command.paths[1];
    const int fps = command.video_fps;
    watch_for_interrupt();
    const std::string shape = check_video_shape(command);
    if (!shape.empty()) return refuse("%s%s", shape);
    const std::string taken = check_destination(audio, out, command.force);
    if (!taken.empty()) return refuse("\"%s\" is not written: %s", printable(out), taken);

    std::vector<float> sound;
    std::string why;
    if (!read_track_samples(audio, sound, &why)) return refuse("\"%s\": %s", printable(audio), why);
    const std::size_t sound_frames = sound.size() / track_channels;
    // As many frames as fit the track, to the nearest: the last one still shows the track
    // playing (its position below 100 %), and the sound is cut or padded to the same length.
    const std::size_t frame_count =
        std::size_t((std::uint64_t(sound_frames) * std::uint64_t(fps) + track_sample_rate / 2) / track_sample_rate);
    if (frame_count == 0) return refuse("\"%s\" is too short for a single frame of video%s", printable(audio));

    if (interrupted()) return stopped(out);
    if (!open_render_surface(picture_width, picture_height, &why))
        return refuse("no drawing surface: %s%s", why);
    start_show(audio);

    VideoRequest request;
    request.path = out;
    request.width = command.video_width;
    request.height = command.video_height;
    request.frames_per_second = fps;
    request.quality = video_quality;
    request.sound = sound.data();
    request.sound_frames = sound_frames;
    if (!open_video_file(request, &why)) {
        close_render_surface();
        return refuse("\"%s\" cannot be written: %s", printable(out), why);
    }
    const auto start = std::chrono::steady_clock::now();
    double reported_at = 0.0;
    for (std::size_t frame = 0; frame < frame_count; ++frame) {
        // What the player would have sampled at this frame's time: the share of the track
        // heard, and the spectrum of the last frames heard.
        const std::size_t heard = std::size_t(std::uint64_t(frame) * track_sample_rate / std::uint64_t(fps));
        show.progress_percent = float(double(heard) * 100.0 / double(sound_frames));
        track_spectrum(sound.data(), sound_frames, heard, show.spectrum);
        compose_frame();
        if (!add_video_frame(&why)) {
            abandon_video_file();
            close_render_surface();
            return refuse("\"%s\" cannot be written: %s", printable(out), why);
        }
        if (interrupted()) {
            abandon_video_file();
            close_render_surface();
            return stopped(out);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds - reported_at >= progress_every_seconds) {
            report_progress(frame + 1, frame_count, seconds, false, out);
            reported_at = seconds;
        }
    }
    const bool made = close_video_file(&why);
    close_render_surface();
    if (!made) return refuse("\"%s\" cannot be written: %s", printable(out), why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_progress(frame_count, frame_count, seconds, true, out);
    return 0;
}
