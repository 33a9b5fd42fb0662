// Tracks rendered to videos. The show is started as WinMain starts it, minus the window and the
// sound: a surface with no display, the font, the pictures, the particle paths and a playlist of
// the tracks. Then each video frame is one frame of the show, composed by the live show's
// compose_frame: the position and the spectrum it sees are those of the frame's own time (frame
// number / frames a second), as the player would have sampled them after the frame before, so
// every animation steps once a video frame and the picture follows the sound exactly.
// A video holds a part of one track (--from, --to), or every track of a folder or playlist one
// after another (--concat), the show going on from one to the next as it does when it plays
// them; without --concat each track gets a video of its own, a new show each, in a folder.
// Depends on the show, the playlist and the platform's video calls; plays nothing.
#include "app/render.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "audio/music_paths.h"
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
constexpr double progress_every_seconds = 0.5;     // how often the progress line is rewritten
// The exit roll as the composer moves it (its start, step and end), to count its frames ahead.
constexpr double exit_roll_step = 0.003;
constexpr double exit_roll_end = 0.5;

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

// A folder, or a playlist file by its name: several tracks, as the player takes them.
bool holds_tracks(const std::string& audio) {
    std::error_code error;
    if (std::filesystem::is_directory(audio, error)) return true;
    std::string kind = std::filesystem::path(audio).extension().string();
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return kind == ".m3u" || kind == ".m3u8" || kind == ".pls";
}

// The show as WinMain starts it, afresh for each video: the state, the particle paths, the
// first track of the video.
void start_show(std::size_t track) {
    show = ShowState{};
    stream_a = ParticleStream{};
    stream_b = ParticleStream{};
    build_particle_paths();
    show.track_index = int(track);
    track_title(track);
}

// "NN Title.mp4" for the track at `index` of `count`: its number and the title the marquee
// shows, with what a file name cannot hold (a slash, control characters, a leading dot, bytes
// of a title that is not UTF-8) made "_".
std::string video_name(std::size_t index, std::size_t count) {
    std::string title = track_title(index);
    const bool utf8 = title_code_page(title) == CP_UTF8;
    for (char& c : title)
        if (c == '/' || c == '\\' || (unsigned char)c < 32 || c == 127 || (!utf8 && (unsigned char)c >= 128)) c = '_';
    if (title.size() > 120) {
        // Cut to whole characters: a UTF-8 sequence the cut left open goes.
        title.resize(120);
        std::size_t lead = title.size();
        while (utf8 && lead > 0 && (title[lead - 1] & 0xC0) == 0x80) --lead;
        if (utf8 && lead > 0 && (unsigned char)title[lead - 1] >= 0xC0) {
            const unsigned char c = (unsigned char)title[lead - 1];
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (title.size() - (lead - 1) < length) title.resize(lead - 1);
        }
    }
    if (!title.empty() && title[0] == '.') title[0] = '_';
    std::string number = std::to_string(index + 1);
    number.insert(0, std::max<std::size_t>(2, std::to_string(count).size()) - number.size(), '0');
    return number + (title.empty() ? "" : " ") + title + ".mp4";
}

// One track's part in a video: its samples, the stretch of them it plays, and where that
// stretch starts in the video's sound.
struct Piece {
    std::size_t track = 0;           // in the playlist
    std::vector<float> samples;      // the whole track, interleaved stereo at 44100 Hz
    std::size_t first = 0, end = 0;  // frames of it played: [first, end)
    std::size_t starts_at = 0;       // in the video's sound
};

// What the progress line tells.
struct Progress {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double reported_at = 0.0;
    std::string out;
    std::size_t total = 0;

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
    void report(std::size_t done, bool last) {
        char line[300];
        const double s = seconds(), rate = s > 0 ? double(done) / s : 0.0;
        if (!last && s - reported_at < progress_every_seconds) return;
        reported_at = s;
        if (last)
            std::snprintf(line, sizeof line, "render: \"%s\" made: %zu frames in %.1f s, %.0f frames a second",
                          printable(out).c_str(), total, s, rate);
        else
            std::snprintf(line, sizeof line, "render: %3.0f %%, %zu of %zu frames, %.0f frames a second, %.0f s left",
                          100.0 * double(done) / double(total), done, total, rate,
                          rate > 0 ? double(total - done) / rate : 0.0);
        show_progress(line, last);
    }
};

// Ctrl-C (or SIGTERM, a hang-up): what was written is gone; the line says so, ending the
// progress line on a terminal.
int stopped(const std::string& out) {
    const std::string line = "render: stopped before the end; \"" + printable(out) + "\" is not made";
    show_progress(line.c_str(), true);
    return 130;
}

// Frames the exit roll takes from its start, the last one included, stepped as the composer
// steps it.
std::size_t exit_roll_frames() {
    std::size_t frames = 1;
    for (float shift = ShowState{}.exit_shift; shift < exit_roll_end; shift = float(double(shift) + exit_roll_step))
        ++frames;
    return frames;
}

// Decodes the tracks of `pieces` and places them one after another. The stretch of a single
// piece is [from, to) of its track in seconds (negative: its start, its end). Problems come back
// as the one line to say.
bool read_pieces(std::vector<Piece>& pieces, double from, double to, std::string* problem) {
    std::size_t at = 0;
    for (Piece& piece : pieces) {
        const std::string& path = playlist.paths[piece.track];
        std::string why;
        if (!read_track_samples(path, piece.samples, &why)) {
            *problem = "\"" + printable(path) + "\": " + why;
            return false;
        }
        const std::size_t length = piece.samples.size() / track_channels;
        piece.end = to < 0 ? length : std::min(length, std::size_t(std::llround(to * track_sample_rate)));
        piece.first = from < 0 ? 0 : std::size_t(std::llround(from * track_sample_rate));
        if (piece.first >= length) {
            char text[100];
            std::snprintf(text, sizeof text, "--from %.2f s is past its end (%.2f s)", from, double(length) / track_sample_rate);
            *problem = "\"" + printable(path) + "\": " + text;
            return false;
        }
        piece.starts_at = at;
        at += piece.end - piece.first;
    }
    return true;
}

// One video at `out` of the tracks `tracks` (playlist indices), from a new show. 0 made,
// 1 not (the line said), 130 stopped.
int render_video(const CommandLine& command, const std::vector<std::size_t>& tracks, const std::string& out) {
    const int fps = command.video_fps;
    std::vector<Piece> pieces(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) pieces[i].track = tracks[i];
    std::string problem;
    if (!read_pieces(pieces, command.from_seconds, command.to_seconds, &problem)) return refuse("%s%s", problem);
    // The video's sound: the one piece's stretch as it lies in its track, or the pieces joined.
    std::vector<float> joined;
    const float* sound = pieces[0].samples.data() + pieces[0].first * track_channels;
    const std::size_t sound_frames = pieces.back().starts_at + pieces.back().end - pieces.back().first;
    if (pieces.size() > 1) {
        joined.reserve(sound_frames * track_channels);
        for (const Piece& piece : pieces)
            joined.insert(joined.end(), piece.samples.begin() + std::ptrdiff_t(piece.first * track_channels),
                          piece.samples.begin() + std::ptrdiff_t(piece.end * track_channels));
        sound = joined.data();
    }
    // As many frames as fit the sound, to the nearest: the last one still shows the track
    // playing (its position below 100 %), and the sound is cut or padded to the same length.
    const std::size_t music_frames =
        std::size_t((std::uint64_t(sound_frames) * std::uint64_t(fps) + track_sample_rate / 2) / track_sample_rate);
    if (music_frames == 0)
        return refuse("\"%s\" is too short for a single frame of video%s", printable(playlist.paths[tracks[0]]));
    if (interrupted()) return stopped(out);

    start_show(tracks[0]);
    VideoRequest request;
    request.path = out;
    request.width = command.video_width;
    request.height = command.video_height;
    request.frames_per_second = fps;
    request.quality = command.video_quality;
    request.sound = sound;
    request.sound_frames = sound_frames;
    std::string why;
    if (!open_video_file(request, &why)) return refuse("\"%s\" cannot be written: %s", printable(out), why);
    Progress progress;
    progress.out = out;
    progress.total = music_frames + (command.exit_roll ? exit_roll_frames() : 0);
    std::size_t piece = 0;
    for (std::size_t frame = 0;; ++frame) {
        if (frame < music_frames) {
            // What the player would have sampled at this frame's time: the share of its track
            // heard, and the spectrum of the last frames heard. A new track shows as it does
            // when the player moves on: its title, the panel back.
            const std::size_t at = std::size_t(std::uint64_t(frame) * track_sample_rate / std::uint64_t(fps));
            while (piece + 1 < pieces.size() && at >= pieces[piece + 1].starts_at) {
                ++piece;
                show.track_index = int(pieces[piece].track);
                show.panel_hidden = false;
                track_title(pieces[piece].track);
            }
            const Piece& p = pieces[piece];
            const std::size_t length = p.samples.size() / track_channels;
            const std::size_t heard = p.first + (at - p.starts_at);
            show.progress_percent = float(double(heard) * 100.0 / double(length));
            track_spectrum(p.samples.data(), length, heard, show.spectrum);
        } else if (command.exit_roll && frame < progress.total) {
            // The music has ended: the roll runs over silence, the last position held.
            show.exit_requested = true;
            std::fill(std::begin(show.spectrum), std::end(show.spectrum), 0.0f);
        } else {
            break;
        }
        compose_frame();
        if (!add_video_frame(&why)) {
            abandon_video_file();
            return refuse("\"%s\" cannot be written: %s", printable(out), why);
        }
        if (interrupted()) {
            abandon_video_file();
            return stopped(out);
        }
        progress.report(frame + 1, false);
    }
    if (!close_video_file(&why)) return refuse("\"%s\" cannot be written: %s", printable(out), why);
    progress.report(progress.total, true);
    return 0;
}

// Where each track's video goes when a folder or playlist gives a video a track: the folder
// `out`, made if it is not there. "" and the line said when it cannot be.
std::vector<std::string> video_folder(const CommandLine& command, const std::string& out) {
    std::error_code error;
    if (std::filesystem::exists(out, error) && !std::filesystem::is_directory(out, error)) {
        refuse("\"%s\" is not a folder: the videos of several tracks go into one (or give --concat)%s", printable(out));
        return {};
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < playlist.paths.size(); ++i) {
        names.push_back((std::filesystem::path(out) / video_name(i, playlist.paths.size())).string());
        const std::string taken = check_destination(playlist.paths[i], names.back(), command.force);
        if (!taken.empty()) {
            refuse("\"%s\" is not written: %s", printable(names.back()), taken);
            return {};
        }
    }
    if (!std::filesystem::is_directory(out, error) && !std::filesystem::create_directory(out, error)) {
        refuse("the folder \"%s\" cannot be made: %s", printable(out), error.message());
        return {};
    }
    return names;
}

}  // namespace

void start_drawing() {
    GlWindow::apply_gl_defaults();
    device_context = CreateCompatibleDC(nullptr);
    create_outline_font();
    load_embedded_textures();
    button_glow.set_texture(glow_sprite);
    particle_glow.set_texture(particle_sprite);
}

int render_track(const CommandLine& command) {
    const std::string& audio = command.paths[0];
    const std::string& out = command.paths[1];
    watch_for_interrupt();
    const std::string shape = check_video_shape(command);
    if (!shape.empty()) return refuse("%s%s", shape);

    const bool several = holds_tracks(audio);
    if (several) {
        read_playlist_from({audio});
        if (playlist.paths.empty()) return refuse("\"%s\" holds no track to render%s", printable(audio));
        if (playlist.paths.size() > 1 && (command.from_seconds >= 0 || command.to_seconds >= 0 || command.title_given))
            return refuse("--from, --to and --title are for one track; \"%s\" holds several%s", printable(audio));
    } else {
        playlist.paths = {audio};
        playlist.titles = {""};
        playlist.title_unread = {true};
    }
    if (command.title_given) {
        playlist.titles[0] = command.title;
        playlist.title_unread[0] = false;
    }
    // One video at OUT (a track, or all of them with --concat), or a folder of them.
    std::vector<std::string> outs;
    std::vector<std::vector<std::size_t>> videos;
    if (!several || command.concat) {
        const std::string taken = check_destination(audio, out, command.force);
        if (!taken.empty()) return refuse("\"%s\" is not written: %s", printable(out), taken);
        outs = {out};
        videos.emplace_back();
        for (std::size_t i = 0; i < playlist.paths.size(); ++i) videos.back().push_back(i);
    } else {
        outs = video_folder(command, out);
        if (outs.empty()) return 1;
        for (std::size_t i = 0; i < playlist.paths.size(); ++i) videos.push_back({i});
    }

    if (interrupted()) return stopped(out);
    std::string why;
    if (!open_render_surface(picture_width, picture_height, &why)) return refuse("no drawing surface: %s%s", why);
    start_drawing();
    // A track that cannot be made into a video is said and passed over; the others are made.
    int status = 0;
    for (std::size_t i = 0; i < videos.size() && status != 130; ++i) {
        const int made = render_video(command, videos[i], outs[i]);
        if (made != 0) status = made;
    }
    close_render_surface();
    return status;
}
