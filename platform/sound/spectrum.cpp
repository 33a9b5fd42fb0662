// The spectrum: see spectrum.h.
#include "platform/sound/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace {

// FFTW's buffers and plan, made at the first query and kept for the run.
struct Transform {
    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;
    float hann[fft_size] = {};
};

Transform& transform() {
    static Transform t;
    if (!t.plan) {
        t.input = fftwf_alloc_real(fft_size);
        t.output = fftwf_alloc_complex(fft_bins + 1);
        t.plan = fftwf_plan_dft_r2c_1d(fft_size, t.input, t.output, FFTW_ESTIMATE);
        for (int n = 0; n < fft_size; ++n) t.hann[n] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / fft_size));
    }
    return t;
}

}  // namespace

std::size_t copy_tap(const Stream& s, std::size_t not_sounding, float* frames) {
    const std::size_t skipped = std::min(not_sounding, s.tap_count);
    const std::size_t count = std::min<std::size_t>(s.tap_count - skipped, fft_size);
    const std::size_t end = (s.tap_next + tap_frames - skipped) % tap_frames;
    const std::size_t missing = fft_size - count;
    std::fill(frames, frames + missing, 0.0f);
    for (std::size_t i = missing; i < std::size_t(fft_size); ++i)
        frames[i] = s.tap[(end + tap_frames - fft_size + i) % tap_frames];
    return count;
}

void spectrum_magnitudes(const float* frames, float* magnitudes) {
    Transform& t = transform();
    for (int n = 0; n < fft_size; ++n) t.input[n] = frames[n] * t.hann[n];
    fftwf_execute(t.plan);
    // Amplitude-correct: 2/N for the one-sided spectrum, times 2 for the Hann window's mean of
    // 1/2, so a full-scale sine centred on bin k reads 1.0 there.
    for (int k = 0; k < fft_bins; ++k)
        magnitudes[k] = 4.0f * std::sqrt(t.output[k][0] * t.output[k][0] + t.output[k][1] * t.output[k][1]) / fft_size;
}
