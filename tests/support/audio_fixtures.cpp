/*
 * Makes sound files with known content and measures what came out of playback. write_tone produces
 * the input; capture_output_to_disk points SDL's output at a file in the scratch folder, and
 * read_capture turns that file back into samples for tone_frequency. The folder is made on first
 * use and removed at normal process exit. The remaining functions take snapshots of descriptors
 * and heap use, meant to be compared before and after an action.
 */
#include "tests/support/audio_fixtures.h"

#include <malloc.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

bool write_tone(const std::string& path, ToneFormat format, int rate, int channels, double hz,
                double seconds, double amplitude, double silence_after) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    switch (format) {
    case ToneFormat::wav: info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT; break;
    case ToneFormat::ogg: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case ToneFormat::mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        // No handle exists after a failed open, so null asks libsndfile for the error of that
        // open.
        std::fprintf(stderr, "write_tone: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // Rounding keeps a product just below a whole number from losing a frame. At 44100 Hz, 1.5 s
    // of tone and 0.5 s of silence give 66150 + 22050 = 88200 frames.
    sf_count_t tone_frames = sf_count_t(std::llround(seconds * rate));
    sf_count_t frames = tone_frames + sf_count_t(std::llround(silence_after * rate));
    // Everything starts at zero and only the tone frames are overwritten, which leaves the silence
    // at the end.
    std::vector<float> samples(std::size_t(frames) * channels, 0.0f);
    for (sf_count_t i = 0; i < tone_frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i) * channels + c] =
                float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
    // In blocks of a second: libvorbis cannot take a minute in one write.
    bool ok = true;
    for (sf_count_t done = 0; done < frames && ok;) {
        sf_count_t block = std::min<sf_count_t>(rate, frames - done);
        ok = sf_writef_float(file, &samples[std::size_t(done) * channels], block) == block;
        done += block;
    }
    sf_close(file);
    return ok;
}

namespace {

// Never destroyed, so that the clean-up at exit can still read it.
const std::string* made_folder = nullptr;

void remove_scratch_folder() {
    // The error_code overload reports a file system failure instead of throwing, as an exception
    // leaving an exit handler would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(*made_folder, ignored);
}

}  // namespace

std::string scratch_folder() {
    if (!made_folder) {
        auto path = std::filesystem::temp_directory_path() /
                    ("tamvisk-test-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an earlier process may carry the same name.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        made_folder = new std::string(path.string());
        std::atexit(remove_scratch_folder);
    }
    return *made_folder;
}

std::string capture_output_to_disk() {
    // The initialiser runs on the first call only; later calls return the same path and leave the
    // environment alone.
    static std::string path = [] {
        std::string file = scratch_folder() + "/captured.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        return file;
    }();
    return path;
}

std::size_t captured_frames(const std::string& path) {
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    // A stereo frame is 8 bytes, and the division drops one that is only partly written: 8004
    // bytes count as 1000 frames. A file that cannot be sized counts as empty.
    return error ? 0 : std::size_t(bytes / (2 * sizeof(float)));
}

std::vector<float> read_capture(const std::string& path, std::size_t first_frame) {
    std::size_t frames = captured_frames(path);
    std::vector<float> samples;
    // Also protects the unsigned subtraction below, which would wrap for a start past the end.
    if (frames <= first_frame) return samples;
    samples.resize((frames - first_frame) * 2);
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(first_frame * 2 * sizeof(float)));
    in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    // Keeps whole stereo pairs of what was really read: 20 bytes are 5 floats, cut to 4.
    samples.resize(std::size_t(in.gcount()) / sizeof(float) / 2 * 2);
    return samples;
}

double tone_frequency(const std::vector<float>& stereo, std::size_t first_frame, std::size_t frames,
                      int channel, int rate) {
    // Linear interpolation of each upward crossing; the span between the first and the last
    // crossing holds a whole number of periods.
    double first_crossing = -1, last_crossing = -1;
    // Starts at -1 because the first crossing only opens the span: eleven crossings enclose ten
    // periods.
    int periods = -1;
    for (std::size_t i = first_frame + 1; i < first_frame + frames && i * 2 + 1 < stereo.size(); ++i) {
        float a = stereo[(i - 1) * 2 + channel], b = stereo[i * 2 + channel];
        if (a < 0 && b >= 0) {
            // With a = -0.2 and b = 0.6 the crossing lies 0.2 / 0.8 = 0.25 of a frame after i - 1.
            // Since a is below zero and b is not, the divisor is never zero.
            double at = double(i - 1) + a / (a - b);
            if (first_crossing < 0) first_crossing = at;
            last_crossing = at;
            ++periods;
        }
    }
    if (periods < 1) return 0;
    // Ten periods across 1000 frames at 44100 Hz give 10 x 44100 / 1000 = 441 Hz.
    return periods * rate / (last_crossing - first_crossing);
}

int open_file_count() {
    int count = 0;
    // The iterator's own descriptor on this directory is counted too; it cancels out when two
    // counts are compared.
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

std::string open_file_names() {
    std::string names;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        names += entry.path().filename().string() + " " + (error ? "?" : target.string()) + "\n";
    }
    return names;
}

std::size_t heap_bytes_in_use() {
    struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that malloc mapped separately, so hblkhd is added.
    return info.uordblks + info.hblkhd;
}
