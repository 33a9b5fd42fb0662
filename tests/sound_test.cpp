// The audio layer under the player, through SDL's disk driver: what reaches the output, the
// positions and their end-of-pass report, the spectrum, failures, and many quick track changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sndfile.h>

#include "platform/sound/bass.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/wait_until.h"

namespace {

constexpr DWORD no_value = 0xFFFFFFFF;

// Every test starts from a silent output: a stream an earlier test freed may still be playing
// out its linger, and would otherwise be heard at the start of this test's capture.
std::string open_output() {
    std::string capture = capture_output_to_disk();
    BASS_Init(-1, 44100, 0, nullptr);
    BASS_Start();
    EXPECT_TRUE(wait_until([&] {
        std::size_t frames = captured_frames(capture);
        if (frames < 4096) return true;
        std::vector<float> last = read_capture(capture, frames - 4096);
        return std::all_of(last.begin(), last.end(), [](float v) { return v == 0.0f; });
    })) << "the output never fell silent";
    return capture;
}

std::string tone_file(const std::string& name, ToneFormat format, int rate, int channels, double hz,
                      double seconds, double amplitude = 0.5) {
    std::string path = scratch_folder() + "/" + name;
    if (!std::filesystem::exists(path)) {
        EXPECT_TRUE(write_tone(path, format, rate, channels, hz, seconds, amplitude)) << path;
    }
    return path;
}

DWORD position(HSTREAM h) { return BASS_StreamGetFilePosition(h, BASS_FILEPOS_CURRENT); }
DWORD length(HSTREAM h) { return BASS_StreamGetFilePosition(h, BASS_FILEPOS_END); }

// First and one-past-last frame whose left or right sample exceeds `threshold`.
std::pair<std::size_t, std::size_t> sounding_span(const std::vector<float>& stereo, float threshold) {
    std::size_t frames = stereo.size() / 2, first = frames, last = 0;
    for (std::size_t i = 0; i < frames; ++i)
        if (std::fabs(stereo[i * 2]) > threshold || std::fabs(stereo[i * 2 + 1]) > threshold) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, std::max(first, last)};
}

float peak(const std::vector<float>& stereo, int channel) {
    float p = 0;
    for (std::size_t i = channel; i < stereo.size(); i += 2) p = std::max(p, std::fabs(stereo[i]));
    return p;
}

}  // namespace

// A tone played once is captured at its own pitch, level and length, on both channels.
TEST(SoundOutput, CapturedOutputIsWhatTheFileHolds) {
    struct Case {
        const char* name;
        ToneFormat format;
        int channels;
        double length_tolerance_s;  // lossy coders may pad a little
    } cases[] = {
        {"a440-mono.wav", ToneFormat::wav, 1, 0.002},
        {"a440-stereo.ogg", ToneFormat::ogg, 2, 0.03},
        {"a440-mono.mp3", ToneFormat::mp3, 1, 0.06},
    };
    std::string capture = open_output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tone_file(c.name, c.format, 44100, c.channels, 440.0, 0.5);
        HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
        ASSERT_NE(h, 0u);
        std::size_t start = captured_frames(capture);
        ASSERT_TRUE(BASS_StreamPlay(h, FALSE, 0));
        ASSERT_TRUE(wait_until([&] { return position(h) == length(h); }));
        // The disk driver writes a buffer after handing it out; wait until it is on disk.
        std::size_t end_mark = captured_frames(capture) + 4096;
        ASSERT_TRUE(wait_until([&] { return captured_frames(capture) >= end_mark; }));
        BASS_StreamFree(h);

        std::vector<float> heard = read_capture(capture, start);
        auto [first, last] = sounding_span(heard, 0.05f);
        ASSERT_LT(first, last);
        double seconds = double(last - first) / 44100.0;
        EXPECT_NEAR(seconds, 0.5, c.length_tolerance_s);
        std::size_t middle = first + 2205, span = (last - first) - 4410;
        EXPECT_NEAR(tone_frequency(heard, middle, span, 0), 440.0, 0.5);
        EXPECT_NEAR(tone_frequency(heard, middle, span, 1), 440.0, 0.5);
        EXPECT_NEAR(peak(heard, 0), 0.5, 0.03);
        EXPECT_NEAR(peak(heard, 1), 0.5, 0.03);
    }
}

// A float file may hold anything: samples far beyond full scale, infinities and NaNs reach the
// output limited to full scale (NaN as silence), and the spectrum stays a set of magnitudes.
TEST(SoundOutput, WildFloatSamplesAreLimitedToFullScale) {
    std::string capture = open_output();
    std::string path = scratch_folder() + "/wild-samples.wav";
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const float wild[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3.0f, -3.0f, 0.25f};
        std::vector<float> samples(22050);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = wild[(i / 7) % 8];
        ASSERT_EQ(sf_write_float(file, samples.data(), sf_count_t(samples.size())), sf_count_t(samples.size()));
        sf_close(file);
    }
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    std::size_t start = captured_frames(capture);
    ASSERT_TRUE(BASS_StreamPlay(h, FALSE, 0));
    ASSERT_TRUE(wait_until([&] { return position(h) > length(h) / 2; }));
    float spectrum[1024];
    ASSERT_EQ(BASS_ChannelGetData(h, spectrum, BASS_DATA_FFT2048), 4096u);
    for (float v : spectrum) ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << v;
    ASSERT_TRUE(wait_until([&] { return position(h) == length(h); }));
    std::size_t end_mark = captured_frames(capture) + 4096;
    ASSERT_TRUE(wait_until([&] { return captured_frames(capture) >= end_mark; }));
    BASS_StreamFree(h);
    std::vector<float> heard = read_capture(capture, start);
    ASSERT_GT(heard.size(), 2u * 22050);
    float loudest = 0;
    for (float v : heard) {
        ASSERT_TRUE(std::isfinite(v));
        loudest = std::max(loudest, std::fabs(v));
    }
    EXPECT_NEAR(loudest, 1.0f, 0.1f) << "limited to full scale, not silenced";
}

// Positions follow what was heard: 0 before playing, rising, and exactly the file length at the
// end of every looping pass, which a query then always sees before the position starts over.
TEST(SoundOutput, PositionReportsEveryPassEnd) {
    open_output();
    std::string path = tone_file("loop-0.25s.wav", ToneFormat::wav, 44100, 2, 300.0, 0.25);
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    DWORD file_length = length(h);
    EXPECT_EQ(file_length, DWORD(std::filesystem::file_size(path)));
    EXPECT_EQ(position(h), 0u);
    ASSERT_TRUE(BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP));
    int ends_seen = 0;
    DWORD previous = 0;
    ASSERT_TRUE(wait_until([&] {
        DWORD now = position(h);
        EXPECT_LE(now, file_length);
        if (now < previous) {
            EXPECT_EQ(previous, file_length) << "the position started over without reporting the end";
        }
        if (now == file_length) ++ends_seen;
        previous = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(7));  // a frame's pace
        return ends_seen >= 4;
    }));
    BASS_StreamFree(h);
}

// Pause and Stop halt the output and keep the position; Start continues from there. The output
// fades out over 5 ms (220 frames) first, so the position moves on by at most that much.
TEST(SoundOutput, PauseAndStopKeepThePosition) {
    open_output();
    std::string path = tone_file("long-3s.ogg", ToneFormat::ogg, 44100, 2, 220.0, 3.0);
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP));
    for (auto halt : {BASS_Pause, BASS_Stop}) {
        DWORD before = position(h);
        ASSERT_TRUE(wait_until([&] { return position(h) > before; }));
        halt();
        DWORD at_halt = position(h);
        DWORD held = at_halt;
        // Long enough for several output buffers: a halted output must not take any of them.
        ASSERT_TRUE(wait_until([&] {
            DWORD before_wait = position(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            held = position(h);
            return held == before_wait;
        }));
        const double fade_bytes = 220.0 * length(h) / (3.0 * 44100);
        EXPECT_LE(held - at_halt, DWORD(fade_bytes) + 1) << "only the fade is heard after the halt";
        BASS_Start();
        ASSERT_TRUE(wait_until([&] { return position(h) > held; }));
        EXPECT_LT(position(h), held + length(h) / 3) << "continued, not started over";
    }
    BASS_StreamFree(h);
}

// What a sine predictor (x[n] = 2 cos(w) x[n-1] - x[n-2]) leaves of the captured left channel,
// the least over the tones given: nothing of a clean tone or of a slow fade, most of a cut.
float largest_click(const std::vector<float>& stereo, std::initializer_list<double> tones) {
    float largest = 0;
    for (std::size_t n = 2; n < stereo.size() / 2; ++n) {
        float least = 1e9f;
        for (double hz : tones) {
            double c = std::cos(2 * M_PI * hz / 44100);
            least = std::min(least, float(std::fabs(stereo[n * 2] - 2 * c * stereo[n * 2 - 2] + stereo[n * 2 - 4])));
        }
        largest = std::max(largest, least);
    }
    return largest;
}

// Pause, resume, stop, play, a change of volume and a change of track (the player's own
// sequence of calls) fade over 5 ms: the captured output has no jump anywhere (a cut in a half-scale tone leaves up to
// 1.0; the fades leave about 0.003).
TEST(SoundOutput, HaltsAndChangesFadeInsteadOfCutting) {
    std::string capture = open_output();
    std::string a = tone_file("fade-441.wav", ToneFormat::wav, 44100, 2, 441.0, 3.0);
    std::string b = tone_file("fade-630.wav", ToneFormat::wav, 44100, 2, 630.0, 3.0);
    std::size_t start = captured_frames(capture);
    HSTREAM h = BASS_StreamCreateFile(FALSE, a.c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP));
    auto heard_for = [&](double seconds) {
        std::size_t mark = captured_frames(capture) + std::size_t(seconds * 44100);
        ASSERT_TRUE(wait_until([&] { return captured_frames(capture) >= mark; }));
    };
    heard_for(0.2);
    // The desktop's volume, down and back up, moves as smoothly.
    for (float volume : {0.2f, 1.0f}) {
        BASS_SetVolume(volume);
        heard_for(0.1);
    }
    for (auto halt : {BASS_Pause, BASS_Stop}) {
        halt();
        heard_for(0.15);
        BASS_Start();
        heard_for(0.15);
    }
    BASS_Stop();  // a change of track, as the player makes it
    BASS_StreamFree(h);
    BASS_Init(-1, 44100, 0, nullptr);
    BASS_Start();
    h = BASS_StreamCreateFile(FALSE, b.c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP));
    heard_for(0.3);
    BASS_StreamFree(h);
    heard_for(0.1);
    std::vector<float> heard = read_capture(capture, start);
    EXPECT_NEAR(peak(heard, 0), 0.5f, 0.03f) << "the tones were heard";
    EXPECT_LT(largest_click(heard, {441.0, 630.0}), 0.02f);
}

// A stream queued behind another starts at the frame after that one's last: the two tones
// follow each other with nothing between them, and the first is not heard again.
TEST(SoundOutput, QueuedStreamFollowsTheLastFrame) {
    std::string capture = open_output();
    std::string a = tone_file("queue-441.wav", ToneFormat::wav, 44100, 2, 441.0, 1.0);
    std::string b = tone_file("queue-630.wav", ToneFormat::wav, 44100, 2, 630.0, 0.5);
    std::size_t start = captured_frames(capture);
    HSTREAM first = BASS_StreamCreateFile(FALSE, a.c_str(), 0, 0, 0);
    HSTREAM next = BASS_StreamCreateFile(FALSE, b.c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_StreamPlay(first, FALSE, BASS_SAMPLE_LOOP));
    ASSERT_TRUE(queue_stream_after(next, first, 0));
    EXPECT_FALSE(queue_stream_after(next, first, 0)) << "queued once only";
    ASSERT_TRUE(wait_until([&] { return position(first) == length(first); }));
    ASSERT_TRUE(wait_until([&] { return position(next) == length(next); }));
    EXPECT_EQ(position(first), length(first)) << "the first stays at its end instead of looping";
    std::size_t end_mark = captured_frames(capture) + 4096;
    ASSERT_TRUE(wait_until([&] { return captured_frames(capture) >= end_mark; }));
    BASS_StreamFree(first);
    BASS_StreamFree(next);

    std::vector<float> heard = read_capture(capture, start);
    std::size_t frames = heard.size() / 2, first_sound = frames, last_sound = 0, longest_gap = 0, gap = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (heard[i * 2] != 0.0f) {
            first_sound = std::min(first_sound, i);
            last_sound = i;
            if (first_sound < i) longest_gap = std::max(longest_gap, gap);
            gap = 0;
        } else {
            ++gap;
        }
    }
    ASSERT_LT(first_sound, last_sound);
    // Each tone starts at a zero crossing: the span is both lengths, within a frame or two.
    EXPECT_NEAR(double(last_sound - first_sound + 1), 44100.0 + 22050.0, 3.0);
    EXPECT_LE(longest_gap, 2u) << "silence between the tracks";
    EXPECT_LT(largest_click(heard, {441.0, 630.0}), 0.05f);
}

// A pass that ends with the last frame of an output buffer (eight buffers of 2048 frames): the
// queued stream has already taken over when the end is first seen, so a player that starts
// the next track itself when it did not take over never starts it a second time.
TEST(SoundOutput, QueuedStreamHasTakenOverWhenTheEndIsSeen) {
    open_output();
    std::string a = tone_file("queue-buffer-end.wav", ToneFormat::wav, 44100, 2, 441.0, 8 * 2048 / 44100.0);
    std::string b = tone_file("queue-630.wav", ToneFormat::wav, 44100, 2, 630.0, 0.5);
    HSTREAM first = BASS_StreamCreateFile(FALSE, a.c_str(), 0, 0, 0);
    HSTREAM next = BASS_StreamCreateFile(FALSE, b.c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_StreamPlay(first, FALSE, BASS_SAMPLE_LOOP));
    ASSERT_TRUE(queue_stream_after(next, first, BASS_SAMPLE_LOOP));
    ASSERT_TRUE(wait_until([&] { return position(first) == length(first); }));
    EXPECT_EQ(BASS_ChannelIsActive(next), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_EQ(BASS_ChannelIsActive(first), DWORD(BASS_ACTIVE_STOPPED));
    BASS_StreamFree(first);
    BASS_StreamFree(next);
}

// Amplitude-correct scale: a full-scale sine centred on bin k shows about 1.0 in bin k, a
// half-scale one about 0.5, and little elsewhere.
TEST(SoundSpectrum, SineReadsItsAmplitudeInItsBin) {
    open_output();
    struct Case {
        int bin;
        double amplitude;
    };
    for (Case c : {Case{3, 1.0}, Case{12, 1.0}, Case{100, 1.0}, Case{600, 1.0}, Case{2, 0.5}, Case{11, 0.5}}) {
        SCOPED_TRACE("bin " + std::to_string(c.bin) + ", amplitude " + std::to_string(c.amplitude));
        const int k = c.bin;
        const float a = float(c.amplitude);
        double hz = k * 44100.0 / 2048.0;
        std::string path = tone_file("bin" + std::to_string(k) + "-" + std::to_string(c.amplitude) + ".wav",
                                     ToneFormat::wav, 44100, 1, hz, 1.0, c.amplitude);
        HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
        ASSERT_NE(h, 0u);
        float spectrum[1024];
        std::fill(spectrum, spectrum + 1024, -1.0f);
        EXPECT_EQ(BASS_ChannelGetData(h, spectrum, BASS_DATA_FFT2048), 4096u);
        EXPECT_EQ(*std::max_element(spectrum, spectrum + 1024), 0.0f) << "nothing heard yet";
        ASSERT_TRUE(BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP));
        // 4096 frames heard: the whole window holds the tone.
        DWORD enough = DWORD(4096ull * length(h) / 44100);
        ASSERT_TRUE(wait_until([&] { return position(h) > enough; }));
        BASS_ChannelGetData(h, spectrum, BASS_DATA_FFT2048);
        BASS_StreamFree(h);
        EXPECT_NEAR(spectrum[k], a, 0.03f * a);
        EXPECT_NEAR(spectrum[k - 1], a / 2, 0.03f * a);  // the Hann window's neighbours
        EXPECT_NEAR(spectrum[k + 1], a / 2, 0.03f * a);
        for (int i = 0; i < 1024; ++i)
            if (std::abs(i - k) > 2) {
                EXPECT_LT(spectrum[i], 0.02f * a) << "bin " << i;
            }
    }
}

// Unknown handles: 0xFFFFFFFF for both positions and zeros for the spectrum.
TEST(SoundFailures, UnknownHandle) {
    open_output();
    float spectrum[1024];
    std::fill(spectrum, spectrum + 1024, 7.0f);
    for (HSTREAM h : {HSTREAM(0), HSTREAM(123456789)}) {
        EXPECT_EQ(position(h), no_value);
        EXPECT_EQ(length(h), no_value);
        EXPECT_EQ(BASS_ChannelGetData(h, spectrum, BASS_DATA_FFT2048), no_value);
        EXPECT_EQ(*std::max_element(spectrum, spectrum + 1024), 0.0f);
        EXPECT_FALSE(BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP));
        EXPECT_FALSE(BASS_StreamFree(h));
    }
}

// A file that cannot be played gives 0 and one line naming it and the reason, once per file.
TEST(SoundFailures, UnplayableFileIsReportedOnce) {
    open_output();
    std::string missing = scratch_folder() + "/no-such-track.ogg";
    std::string garbage = scratch_folder() + "/not-audio.mp3";
    std::ofstream(garbage) << "this is not audio, just text that happens to end in .mp3\n";
    std::string empty = scratch_folder() + "/empty.wav";
    ASSERT_TRUE(write_tone(empty, ToneFormat::wav, 44100, 1, 440, 0.0));
    // 16-bit PCM claiming one sample a second: the resampler would need gigabytes for it.
    std::string slow = scratch_folder() + "/one-hertz.wav";
    {
        std::ofstream out(slow, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const std::uint32_t data_bytes = 2000;
        out << "RIFF";
        u32(36 + data_bytes);
        out << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(1), u32(2), u16(2), u16(16);
        out << "data";
        u32(data_bytes);
        out << std::string(data_bytes, '\x10');
    }
    for (const std::string& path : {missing, garbage, empty, slow}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_GT(said.size(), path.size() + 20) << "a reason follows the name: " << said;
    }
}

// A file cut short plays as far as its audio goes: its pass ends there (the end is reported long
// before the minute its header, or the estimate for a file without a length, would take), with
// one line naming it. A file that opens but decodes to nothing stands at its end, and is refused
// when it is opened again, so a list that comes round to it does not decode it every time.
TEST(SoundFailures, CutFilesPlayAsFarAsTheyGo) {
    open_output();
    auto cut = [](const std::string& from, const std::string& name, std::size_t bytes) {
        std::string path = scratch_folder() + "/" + name;
        std::ifstream in(from, std::ios::binary);
        std::string head(bytes, '\0');
        in.read(head.data(), std::streamsize(bytes));
        head.resize(std::size_t(in.gcount()));
        std::ofstream(path, std::ios::binary) << head;
        return path;
    };
    std::string mp3 = tone_file("minute.mp3", ToneFormat::mp3, 44100, 1, 440.0, 60.0);
    std::string ogg = tone_file("minute.ogg", ToneFormat::ogg, 44100, 1, 440.0, 60.0);

    // The shortest head of the Ogg file that opens holds its headers and no audio.
    std::string headers_only;
    std::size_t header_bytes = 0;
    for (std::size_t bytes = 10; bytes < 20000 && headers_only.empty(); bytes += 10) {
        std::string path = cut(ogg, "head-" + std::to_string(bytes) + ".ogg", bytes);
        testing::internal::CaptureStderr();
        HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
        testing::internal::GetCapturedStderr();
        if (h == 0) continue;
        headers_only = path;
        header_bytes = bytes;
        BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP);
        EXPECT_TRUE(wait_until([&] { return position(h) == length(h); }, 20.0));
        BASS_StreamFree(h);
    }

    struct Case {
        std::string path;
        const char* said;
    } cases[] = {
        {cut(mp3, "cut.mp3", 20000), "is cut short or damaged: its audio ends after"},
        {cut(ogg, "cut.ogg", header_bytes + 12000), "does not record its length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        for (int opening = 1; opening <= 2; ++opening) {  // the second time, with nothing said
            HSTREAM h = BASS_StreamCreateFile(FALSE, c.path.c_str(), 0, 0, 0);
            ASSERT_NE(h, 0u) << "opening " << opening;
            BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP);
            EXPECT_TRUE(wait_until([&] { return position(h) > 0 && position(h) < length(h); }, 20.0))
                << "it plays, opening " << opening;
            EXPECT_TRUE(wait_until([&] { return position(h) == length(h); }, 20.0))
                << "to its end, opening " << opening;
            BASS_StreamFree(h);
        }
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }

    ASSERT_FALSE(headers_only.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, headers_only.c_str(), 0, 0, 0), 0u);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no audio can be decoded"), std::string::npos) << said;
}

// Without any output device the layer plays into a silent output at real-time pace and says so.
TEST(SoundFailures, NoDeviceGivesASilentOutputThatStillAdvances) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = tone_file("silent-1s.wav", ToneFormat::wav, 44100, 2, 440.0, 1.0);
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            BASS_Init(-1, 44100, 0, nullptr);
            BASS_Start();
            HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
            BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP);
            auto began = std::chrono::steady_clock::now();
            bool advanced = wait_until([&] { return position(h) >= length(h) / 2; });
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            // Half of a one-second file cannot be consumed in much under half a second.
            std::exit(advanced && seconds > 0.4 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "silent output");
}

// A thousand track changes in a row, as fast as the caller can make them: every stream opens,
// and afterwards no file stays open and no memory stays taken.
TEST(SoundStress, ThousandQuickTrackChanges) {
    open_output();
    std::vector<std::string> tracks = {
        tone_file("quick-a.wav", ToneFormat::wav, 44100, 2, 330.0, 0.4),
        tone_file("quick-b.ogg", ToneFormat::ogg, 48000, 2, 440.0, 0.4),
        tone_file("quick-c.mp3", ToneFormat::mp3, 44100, 1, 550.0, 0.4),
        tone_file("quick-d.wav", ToneFormat::wav, 22050, 1, 660.0, 0.4),
    };
    HSTREAM h = 0;
    auto change_track = [&](int i) {
        BASS_Stop();
        BASS_StreamFree(h);
        BASS_Init(-1, 44100, 0, nullptr);
        BASS_Start();
        h = BASS_StreamCreateFile(FALSE, tracks[i % tracks.size()].c_str(), 0, 0, 0);
        BASS_StreamPlay(h, FALSE, BASS_SAMPLE_LOOP);
    };
    for (int i = 0; i < 8; ++i) change_track(i);  // buffers and plans that live on are made now
    BASS_StreamFree(h);
    h = 0;
    int files_before = open_file_count();
    std::size_t heap_before = heap_bytes_in_use();

    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) {
        change_track(i);
        ASSERT_NE(h, 0u) << "change " << i;
        // Now and then let the output really take some of the new stream.
        if (i % 100 == 0) {
            ASSERT_TRUE(wait_until([&] { return position(h) > 0; }));
        }
        float spectrum[1024];
        BASS_ChannelGetData(h, spectrum, BASS_DATA_FFT2048);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    BASS_StreamFree(h);

    // The decoder thread may still hold the last stream for a moment.
    EXPECT_TRUE(wait_until([&] { return open_file_count() <= files_before; }, 10.0))
        << open_file_count() << " files open, " << files_before << " before";
    std::size_t heap_after = heap_bytes_in_use();
    // One leaked stream alone would hold its 256 KiB ring of frames.
    EXPECT_LT(heap_after, heap_before + 1024 * 1024) << heap_before << " -> " << heap_after;
}
