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

#include "app/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"

namespace {

std::string bench_tone(const std::string& name, int format, int rate) {
    auto folder = std::filesystem::temp_directory_path() / ("tamvisk-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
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
    start_current_track();
}

template <typename Work>
double seconds_per_call(Work work, int calls) {
    auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / calls;
}

void report(benchmark::State& state, double seconds_each, double floor_each) {
    state.counters["floor_us"] = floor_each * 1e6;
    state.counters["us_each"] = seconds_each * 1e6;
    state.counters["ratio"] = seconds_each / floor_each;
}

// sample_progress + sample_spectrum on a playing stream, against one bare FFTW execute of the
// same size.
void BM_FrameSampling(benchmark::State& state) {
    set_up_playlist();
    // Wait until the stream has been heard, so the spectrum is really computed.
    while (show.progress_percent <= 0) {
        sample_progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    float* in = fftwf_alloc_real(2048);
    fftwf_complex* out = fftwf_alloc_complex(1025);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(2048, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < 2048; ++i) in[i] = float(std::sin(i * 0.1));
    double floor_each = seconds_per_call([&] { fftwf_execute(plan); benchmark::DoNotOptimize(out); }, 20000);

    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sample_progress();
        sample_spectrum();
        benchmark::DoNotOptimize(show.spectrum);
    }
    double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() /
                  double(state.iterations());
    report(state, each, floor_each);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FrameSampling);

// play_next (stop, free, init, start, open, play) through the three formats, against opening
// and closing the same three files with libsndfile alone.
void BM_TrackChange(benchmark::State& state) {
    set_up_playlist();
    int next = 0;
    double floor_each = seconds_per_call([&] {
        SF_INFO info{};
        SNDFILE* file = sf_open(playlist.paths[next++ % 3].c_str(), SFM_READ, &info);
        sf_close(file);
    }, 300);

    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) play_next();
    double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() /
                  double(state.iterations());
    report(state, each, floor_each);
}
BENCHMARK(BM_TrackChange);

}  // namespace
