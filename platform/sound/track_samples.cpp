// A whole track decoded at once, and the spectrum at a point of it, with the decoder and the
// transform the live layer uses, so that what is made from them matches what the show hears.
// Implements: read_track_samples, track_spectrum (the layer's own calls; the library has none).
#include "platform/sound/track_samples.h"

#include "platform/sound/decoder.h"
#include "platform/sound/spectrum.h"

#include <algorithm>
#include <mutex>

bool read_track_samples(const std::string& path, std::vector<float>& frames, std::string* why) {
    std::mutex lock;
    Decoder decoder;
    decoder.lock = &lock;
    std::shared_ptr<Stream> stream = open_stream(decoder, path, why);
    if (!stream) return false;
    decode_whole_pass(*stream, frames);
    if (frames.empty()) {
        *why = "no audio can be decoded from it";
        return false;
    }
    return true;
}

void track_spectrum(const float* frames, std::size_t frame_count, std::size_t heard, float* magnitudes) {
    heard = std::min(heard, frame_count);
    if (heard == 0) {
        std::fill(magnitudes, magnitudes + fft_bins, 0.0f);
        return;
    }
    // The last fft_size frames heard, channels averaged as the mixer's tap holds them; silence
    // before the start.
    float window[fft_size] = {};
    const std::size_t count = std::min<std::size_t>(heard, fft_size);
    const std::size_t first = heard - count;
    for (std::size_t i = 0; i < count; ++i) {
        const float* frame = frames + (first + i) * output_channels;
        window[fft_size - count + i] = (frame[0] + frame[1]) * 0.5f;
    }
    spectrum_magnitudes(window, magnitudes);
}
