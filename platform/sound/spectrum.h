// The spectrum: a Hann-windowed 2048-point FFT (FFTW, single precision) of a stream's last frames
// handed to the output, as the mixer taps them (stream.h). Caller's thread only.
#pragma once

#include "platform/sound/stream.h"

#include <cstddef>

constexpr int fft_size = 2048;
constexpr int fft_bins = fft_size / 2;

// Under the layer's lock: the last fft_size frames of `s`'s tap, oldest first, leaving out the
// newest `not_sounding` (an output's queue still holds them); silence at the front where fewer
// were tapped. Returns how many are real frames.
std::size_t copy_tap(const Stream& s, std::size_t not_sounding, float* frames);

// The fft_bins magnitudes of `frames` (fft_size of them), amplitude-correct: 4|X_k|/N, which
// compensates the window's gain, so a full-scale sine centred on bin k reads 1.0 in bin k.
void spectrum_magnitudes(const float* frames, float* magnitudes);
