// What the player costs the frame loop: the two samples taken after every frame, and one track
// change. Each is measured against a floor taken in the same run, so the ratio says what the
// player adds over the work that cannot be avoided (a bare 2048-point FFT; a bare file open).
#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"

namespace {

const std::filesystem::path& bench_folder() {
    static const auto* folder = new std::filesystem::path(
        std::filesystem::temp_directory_path() / ("tamvisk-bench-" + std::to_string(getpid())));
    return *folder;
}

void remove_bench_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(bench_folder(), ignored);
}

std::string bench_tone(const std::string& name, int format, int rate) {
    const auto& folder = bench_folder();
    if (std::filesystem::create_directories(folder)) std::atexit(remove_bench_folder);
    std::string path = (folder / name).string();
    if (std::filesystem::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(std::size_t(rate) * 2 * 2);
    for (std::size_t i = 0; i < samples.size() / 2; ++i)
        samples[i * 2] = samples[i * 2 + 1] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
    sf_writef_float(file, samples.data(), sf_count_t(samples.size() / 2));
    sf_close(file);
    return path;
}

// Two-second tracks in the three formats the show uses, one needing the resampler.
void set_up_playlist() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    playlist.paths = {bench_tone("a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100),
                      bench_tone("b.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100),
                      bench_tone("c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000)};
    playlist.titles = {"A", "B", "C"};
    player::start_current_track();
}

using Clock = std::chrono::steady_clock;

// The floor and the measured work alternate in one loop, so both see the same machine load.
void report(benchmark::State& state, Clock::duration work, Clock::duration floor) {
    double n = double(state.iterations());
    state.counters["us_each"] = std::chrono::duration<double, std::micro>(work).count() / n;
    state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floor).count() / n;
    state.counters["ratio"] = double(work.count()) / double(floor.count());
}

// sample_progress + sample_spectrum on a playing stream, against one bare FFTW execute of the
// same size.
void BM_FrameSampling(benchmark::State& state) {
    set_up_playlist();
    // Wait until the stream has been heard, so the spectrum is really computed.
    while (show.progress_percent <= 0) {
        player::sample_progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    float* in = fftwf_alloc_real(2048);
    fftwf_complex* out = fftwf_alloc_complex(1025);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(2048, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < 2048; ++i) in[i] = float(std::sin(i * 0.1));
    Clock::duration work{}, floor{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        auto t1 = Clock::now();
        player::sample_progress();
        player::sample_spectrum();
        benchmark::DoNotOptimize(show.spectrum);
        work += Clock::now() - t1;
        floor += t1 - t0;
    }
    report(state, work, floor);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FrameSampling);

// play_next (stop, free, init, start, open, play) through the three formats, against opening
// and closing the next of the same three files with libsndfile alone.
void BM_TrackChange(benchmark::State& state) {
    set_up_playlist();
    Clock::duration work{}, floor{};
    int next = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        SF_INFO info{};
        SNDFILE* file = sf_open(playlist.paths[next++ % 3].c_str(), SFM_READ, &info);
        sf_close(file);
        auto t1 = Clock::now();
        player::play_next();
        work += Clock::now() - t1;
        floor += t1 - t0;
    }
    report(state, work, floor);
}
BENCHMARK(BM_TrackChange);

}  // namespace
