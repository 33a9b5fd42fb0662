// A whole track's sound at once, for work that is not played as it goes (a video made of the
// show): the samples as the output would hear them, and the spectrum the live show would see at
// any point of them. Caller's thread only; needs no output and no running layer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr int track_sample_rate = 44100;  // frames a second, as the output plays them
constexpr int track_channels = 2;         // interleaved stereo

// The file at `path` decoded and resampled as BASS_StreamCreateFile's stream would play one
// pass of it: interleaved stereo at 44100 Hz into `frames`. False, and the reason in `why`,
// when it cannot be opened or holds no audio.
bool read_track_samples(const std::string& path, std::vector<float>& frames, std::string* why);

// What BASS_ChannelGetData(BASS_DATA_FFT2048) gives once the first `heard` frames of `frames`
// (`frame_count` of them) have been heard: 1024 magnitudes into `magnitudes`.
void track_spectrum(const float* frames, std::size_t frame_count, std::size_t heard, float* magnitudes);
