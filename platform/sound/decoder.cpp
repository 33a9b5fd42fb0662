// The decoder: see decoder.h. File input and resampling happen outside the layer's lock; only
// the ring's counters are updated under it, so the output never waits on a file.
#include "platform/sound/decoder.h"
#include "platform/report.h"

#include <SDL2/SDL.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include "platform/wide_name.h"
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t decode_step_frames = 4096;  // output frames decoded per step
constexpr std::uint64_t max_source_block = 4096;  // file frames read at once
constexpr int min_source_rate = 1000;             // Hz; no audio file is really slower
// A pass that falls short of the length the file gives by more than this is a damaged file, not
// the resampler's rounding.
constexpr std::uint64_t tolerated_shortfall_frames = output_rate / 10;
constexpr double assumed_bytes_per_second = 4000.0;  // 32 kbit/s: a generous length for a file without one

// How files are opened: never inherited by a program started later; on Linux without waiting (a
// FIFO under the name would hold the caller); on Windows in binary mode, the only one for audio.
#ifdef _WIN32
constexpr int read_flags = O_RDONLY | O_BINARY | O_NOINHERIT;
constexpr int discard_flags = O_WRONLY | O_NOINHERIT;
constexpr const char* discard_device = "NUL";
#else
constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
constexpr int discard_flags = O_WRONLY | O_CLOEXEC;
constexpr const char* discard_device = "/dev/null";
#endif

// Opens `path` with read_flags. On Windows by its UTF-16 name, so that a name beyond the
// system's code page opens too.
int open_by_name(const std::string& path) {
#ifdef _WIN32
    const std::wstring wide = wide_name(path.c_str());
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(wide.c_str(), read_flags);
#else
    return open(path.c_str(), read_flags);
#endif
}

}  // namespace

// Decoder thread only (and the creating thread before the stream is in the table).
struct Source {
    SNDFILE* file = nullptr;
    SDL_AudioStream* resampler = nullptr;  // source rate and channels -> 44100 Hz stereo float
    int channels = 0;
    int rate = 0;
    std::uint64_t decoded_in_pass = 0;     // output frames of the current pass put in the ring
    std::uint64_t generation = 0;          // the stream's generation being decoded
    bool exhausted = false;                // the file is read to its end and the resampler flushed
    std::vector<float> source_block;       // frames as read from the file
    std::vector<float> output_block;       // frames as the resampler gives them

    ~Source() {
        if (resampler) SDL_FreeAudioStream(resampler);
        if (file) sf_close(file);
    }
};

Stream::~Stream() {
    delete source;
}

namespace {

// libsndfile's MP3 decoder prints its own notes about damaged data on standard error; they would
// repeat at every retry of a damaged file, so standard error is parked on the null device meanwhile
// (for the few milliseconds of the open; the layer says the reason once).
// Takes `descriptor` over: libsndfile closes it with the file, or here when it cannot be read.
SNDFILE* open_quietly(int descriptor, SF_INFO& info) {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int nowhere = open(discard_device, discard_flags);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (!file) close(descriptor);
    if (saved >= 0 && nowhere >= 0) dup2(saved, STDERR_FILENO);
    if (saved >= 0) close(saved);
    if (nowhere >= 0) close(nowhere);
    return file;
}

std::string open_failure(int error) {
    switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT: return "not an audio format that can be read";
    case SF_ERR_MALFORMED_FILE: return "the audio data is damaged";
    case SF_ERR_UNSUPPORTED_ENCODING: return "its audio encoding is not supported";
    case SF_ERR_SYSTEM: return sf_strerror(nullptr);
    default: return "the file is not a readable audio file";
    }
}

std::shared_ptr<Stream> refused(std::string* why, const std::string& reason) {
    *why = reason;
    return nullptr;
}

// Decoder thread: back to the start of the file.
void rewind_source(Source& source) {
    sf_seek(source.file, 0, SEEK_SET);
    SDL_AudioStreamClear(source.resampler);
    source.decoded_in_pass = 0;
    source.exhausted = false;
}

// Decoder thread: samples as the output can take them. A float file may hold values far beyond
// full scale, infinities or NaNs; they would overflow the resampler and the spectrum, so they
// are limited to full scale, and what is not a number becomes silence.
void make_playable(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float v = samples[i];
        samples[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
}

// Decoder thread: up to `wanted` frames of the pass into output_block. When the file runs dry
// a few frames before the pass length (the resampler's rounding) silence makes up the rest;
// when it runs dry well before (a damaged file), only what was decoded is returned and
// *ended_early is set.
std::size_t decode_frames(Source& source, bool length_recorded, std::size_t wanted, std::uint64_t pass_frames,
                          bool* ended_early) {
    const int frame_bytes = int(sizeof(float)) * output_channels;
    source.output_block.resize(wanted * output_channels);
    std::size_t made = 0;
    while (made < wanted) {
        int ready = SDL_AudioStreamAvailable(source.resampler) / frame_bytes;
        if (ready > 0) {
            int take = int(std::min<std::size_t>(ready, wanted - made));
            int got = SDL_AudioStreamGet(source.resampler, &source.output_block[made * output_channels],
                                         take * frame_bytes);
            if (got <= 0) break;
            made += std::size_t(got / frame_bytes);
            continue;
        }
        if (source.exhausted) break;
        // No more of the file than the frames still wanted need: at a very low source rate a
        // block of a fixed size would become gigabytes of output in the resampler.
        sf_count_t block = sf_count_t(std::min<std::uint64_t>(
            max_source_block, (wanted - made) * std::uint64_t(source.rate) / output_rate + 1));
        source.source_block.resize(std::size_t(block) * source.channels);
        sf_count_t read = sf_readf_float(source.file, source.source_block.data(), block);
        if (read > 0) {
            make_playable(source.source_block.data(), std::size_t(read) * source.channels);
            SDL_AudioStreamPut(source.resampler, source.source_block.data(),
                               int(read * source.channels * sizeof(float)));
        } else {
            SDL_AudioStreamFlush(source.resampler);
            source.exhausted = true;
        }
    }
    *ended_early = false;
    if (made < wanted &&
        (!length_recorded || pass_frames - (source.decoded_in_pass + made) > tolerated_shortfall_frames)) {
        *ended_early = true;
        return made;
    }
    std::fill(source.output_block.begin() + made * output_channels,
              source.output_block.begin() + wanted * output_channels, 0.0f);
    return wanted;
}

// Decoder thread, under lock: a damaged file's pass ends where its audio does; said once.
void end_pass_early(Decoder& d, Stream& s, std::uint64_t real_frames) {
    const double announced = double(s.pass_frames) / output_rate;
    const bool unrecorded = !s.length_recorded;
    s.pass_frames = real_frames;
    s.length_recorded = true;  // from now on every pass has this length
    if (real_frames == 0) d.silent_files.insert(s.path);
    if (!d.short_files.insert(s.path).second) return;
    const double real = double(real_frames) / output_rate;
    if (real_frames == 0)
        report_problem("sound", "\"%s\": no audio can be decoded from it (cut short or "
                     "damaged?); it stands at its end", printable(s.path).c_str());
    else if (unrecorded)
        report_problem("sound", "\"%s\" does not record its length (cut short or damaged?); "
                     "its audio ends after %.1f s and plays that far", printable(s.path).c_str(), real);
    else
        report_problem("sound", "\"%s\" is cut short or damaged: its audio ends after %.1f s "
                     "of the %.1f s the file announces, and plays that far", printable(s.path).c_str(), real,
                     announced);
}

// Decoder thread: one step of decoding for `s`, file input outside the lock.
void decode_step(Decoder& d, Stream& s) {
    Source& source = *s.source;
    std::uint64_t generation;
    bool looping;
    bool length_recorded;
    std::size_t space;
    std::size_t write_at;       // where the next decoded frame goes in the ring
    std::uint64_t pass_frames;  // only this thread changes it, so it holds for the whole step
    {
        std::lock_guard<std::mutex> guard(*d.lock);
        generation = s.generation;
        looping = s.looping;
        space = ring_frames - kept_behind_frames - std::min(s.ring_count, ring_frames - kept_behind_frames);
        write_at = (s.ring_start + s.ring_count) % ring_frames;
        // A length that is only an estimate stays ahead of the decoder until the real end shows.
        if (!s.length_recorded && s.pass_frames - source.decoded_in_pass < decode_step_frames &&
            s.generation == source.generation)
            s.pass_frames += 10 * output_rate;
        pass_frames = s.pass_frames;
        length_recorded = s.length_recorded;
    }
    if (generation != source.generation) {
        rewind_source(source);
        source.generation = generation;
    }
    if (source.decoded_in_pass == pass_frames) {
        if (pass_frames == 0) return;  // nothing to decode: the stream stands at its end
        if (!looping) {
            std::lock_guard<std::mutex> guard(*d.lock);
            if (s.generation == generation && !s.looping) s.decoder_idle = true;
            return;
        }
        rewind_source(source);
    }
    std::size_t wanted = std::min<std::uint64_t>({space, decode_step_frames, pass_frames - source.decoded_in_pass});
    if (wanted == 0) return;
    bool ended_early = false;
    std::size_t made = decode_frames(source, length_recorded, wanted, pass_frames, &ended_early);
    // Copied in before the lock is taken: the mixer reads only the frames counted in the ring,
    // and only this thread adds to them, so the free part stays free meanwhile. The output never
    // waits on this copy, however long the machine keeps this thread from running.
    for (std::size_t i = 0; i < made; ++i) {
        float* frame = &s.ring[((write_at + i) % ring_frames) * 2];
        frame[0] = source.output_block[i * 2];
        frame[1] = source.output_block[i * 2 + 1];
    }
    std::lock_guard<std::mutex> guard(*d.lock);
    if (s.generation != generation) return;  // restarted meanwhile: these frames are stale
    if (ended_early) end_pass_early(d, s, source.decoded_in_pass + made);
    s.ring_count += made;
    source.decoded_in_pass += made;
}

// Under lock: `s` has room in its ring for a step and something left to decode.
bool wants_frames(const Stream& s) {
    return !s.decoder_idle && s.pass_frames != 0 && s.ring_count + kept_behind_frames + decode_step_frames <= ring_frames;
}

// The decoder thread: keeps every stream's ring filled ahead of the output, and closes the files
// of freed streams once the layer lets them go.
void run_decoder(Decoder* d) {
    // The output waits for these frames, and a new stream starts with only a quarter of a second
    // decoded: a decoder that a loaded machine keeps from running longer than that is heard as a
    // dropout. A raised priority where the system allows it, as the sound server's writer has;
    // the decoder needs only a small share of a processor. (On Windows it keeps the normal
    // priority.)
#ifndef _WIN32
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -10);
#endif
    StreamList streams;
    StreamList hungry;
    StreamList closing;
    for (;;) {
        hungry.clear();
        closing.clear();  // the last owners of streams that have faded out: their files close here
        {
            std::unique_lock<std::mutex> guard(*d->lock);
            for (;;) {
                if (d->quit) return;
                d->collect(streams, closing);
                for (auto& stream : streams)
                    if (wants_frames(*stream)) hungry.push_back(stream);
                streams.clear();  // the layer's table still holds each of them
                if (!hungry.empty() || !closing.empty()) break;
                d->wake.wait_for(guard, std::chrono::milliseconds(50));
            }
        }
        // The shared pointers keep a stream alive while it is decoded here, even if the caller
        // frees it meanwhile; the last owner closes the file.
        for (auto& stream : hungry) decode_step(*d, *stream);
    }
}

}  // namespace

std::shared_ptr<Stream> open_stream(Decoder& d, const std::string& path, std::string* why) {
    // Opened without waiting and judged by what was opened: a FIFO or a device under the name
    // would hold the caller for ever, and the name may change between a look and an open.
    const int descriptor = open_by_name(path);
    if (descriptor < 0) return refused(why, std::strerror(errno));
    struct stat info_on_disk {};
    if (fstat(descriptor, &info_on_disk) != 0 || !S_ISREG(info_on_disk.st_mode) || info_on_disk.st_size == 0) {
        close(descriptor);
        return refused(why, S_ISREG(info_on_disk.st_mode) ? "the file is empty (0 bytes)" : "not a regular file");
    }
    SF_INFO info{};
    SNDFILE* file = open_quietly(descriptor, info);
    if (!file) return refused(why, open_failure(sf_error(nullptr)));
    auto s = std::make_shared<Stream>();
    s->source = new Source;
    s->source->file = file;
    s->source->channels = info.channels;
    s->source->rate = info.samplerate;
    s->path = path;
    s->file_bytes = std::uint64_t(info_on_disk.st_size);
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels <= 0) return refused(why, "the file holds no audio");
    // Below this the resampler would hold hundreds of megabytes for each second of the file.
    if (info.samplerate < min_source_rate)
        return refused(why, "its sample rate of " + std::to_string(info.samplerate) + " Hz is below " +
                                std::to_string(min_source_rate) + " Hz");
    if (info.channels > 255)
        return refused(why, "it has " + std::to_string(info.channels) + " channels; at most 255 can be played");
    {
        std::lock_guard<std::mutex> guard(*d.lock);
        if (d.silent_files.count(path)) return refused(why, "no audio can be decoded from it");
    }
    // A length beyond a year of audio is no length: the file does not record it.
    const sf_count_t longest_frames = sf_count_t(info.samplerate) * 3600 * 24 * 366;
    s->length_recorded = info.frames <= longest_frames;
    if (s->length_recorded) {
        s->pass_frames = (std::uint64_t(info.frames) * output_rate + std::uint64_t(info.samplerate) / 2) /
                         std::uint64_t(info.samplerate);
    } else {
        const double seconds = std::max(1.0, double(s->file_bytes) / assumed_bytes_per_second);
        s->pass_frames = std::uint64_t(seconds * output_rate);
    }
    if (s->pass_frames == 0) return refused(why, "the file holds no audio");
    s->source->resampler = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(info.channels), info.samplerate, AUDIO_F32SYS,
                                              output_channels, output_rate);
    if (!s->source->resampler) return refused(why, std::string("cannot convert its audio: ") + SDL_GetError());
    return s;
}

void decode_first(Decoder& d, Stream& s, std::size_t frames) {
    decode_step(d, s);
    for (std::size_t before = 0; s.ring_count > before && s.ring_count < frames;) {
        before = s.ring_count;
        decode_step(d, s);
    }
}

void decode_whole_pass(Stream& s, std::vector<float>& frames) {
    Source& source = *s.source;
    frames.clear();
    for (;;) {
        // A length that is only an estimate stays ahead until the real end shows.
        if (!s.length_recorded && s.pass_frames - source.decoded_in_pass < decode_step_frames)
            s.pass_frames += 10 * output_rate;
        const std::size_t wanted = std::min<std::uint64_t>(decode_step_frames, s.pass_frames - source.decoded_in_pass);
        if (wanted == 0) return;
        bool ended_early = false;
        const std::size_t made = decode_frames(source, s.length_recorded, wanted, s.pass_frames, &ended_early);
        frames.insert(frames.end(), source.output_block.begin(), source.output_block.begin() + made * output_channels);
        source.decoded_in_pass += made;
        if (ended_early) {
            s.pass_frames = source.decoded_in_pass;
            return;
        }
    }
}

void start_decoder(Decoder& d) {
    {
        std::lock_guard<std::mutex> guard(*d.lock);
        d.quit = false;
    }
    d.thread = std::thread(run_decoder, &d);
}

void stop_decoder(Decoder& d) {
    {
        std::lock_guard<std::mutex> guard(*d.lock);
        d.quit = true;
    }
    d.wake.notify_all();
    if (d.thread.joinable()) d.thread.join();
}
