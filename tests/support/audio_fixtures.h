// Audio fixtures that tests make for themselves: tone files written with libsndfile (WAV, Ogg
// Vorbis, MP3), a scratch folder per test process, the disk audio driver as a capture of what
// was really played, and a pitch measurement.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class ToneFormat { wav, ogg, mp3 };

// Writes `seconds` of a sine of `hz` at `amplitude` (1.0 = full scale). Returns false and says
// why on standard error when the file cannot be written.
// `silence_after` seconds of silence follow the tone.
bool write_tone(const std::string& path, ToneFormat format, int rate, int channels, double hz,
                double seconds, double amplitude = 0.5, double silence_after = 0.0);

// A fresh folder for this test process's files.
std::string scratch_folder();

// Routes this process's audio output into a raw file (44100 Hz stereo float32, interleaved)
// through SDL's disk driver. Call before the first BASS_Init; returns the file's path.
std::string capture_output_to_disk();

// Frames captured from frame `first` on, interleaved stereo.
std::vector<float> read_capture(const std::string& path, std::size_t first_frame = 0);
std::size_t captured_frames(const std::string& path);

// The frequency of a pure tone from its zero crossings (of one channel of interleaved stereo).
double tone_frequency(const std::vector<float>& stereo, std::size_t first_frame, std::size_t frames,
                      int channel = 0, int rate = 44100);

// Open file descriptors of this process (to show that freed streams close their files).
int open_file_count();
// What the process has open, a line each ("DESCRIPTOR TARGET"), for a failure's message.
std::string open_file_names();

// Bytes the heap holds in use (small blocks and mapped blocks together).
std::size_t heap_bytes_in_use();
