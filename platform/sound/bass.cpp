// The audio-library subset of bass.h over a sound server's own stream (pulse_output.h) or SDL2
// audio output, libsndfile, SDL's audio-stream resampler and FFTW (single precision). Knows
// nothing of the program that calls it.
//
// Units, used throughout: a frame is one instant of the 44100 Hz stereo output (two float
// samples); a pass is one play-through of a file, `pass_frames` frames long after resampling;
// a byte offset is a position in the file as stored on disk.
//
// Threads:
// - the caller's thread (every BASS_ function) opens files, edits the stream table and keeps the
//   output: it closes a real output that has been halted and silent for a while, notices one that
//   went away and tries to open one again once a second (from the per-frame position query);
// - the decoder thread reads files and resamples ahead into each stream's ring of frames, and
//   closes the files of freed streams once they have faded out;
// - the output thread (the sound server's writer, SDL's audio callback, or the silent output's
//   own thread) mixes: every level change is a 5 ms ramp, and a queued stream takes over at the
//   frame its predecessor's pass ends. For the sound server it also takes its last mixes back
//   when a change comes (each mix keeps how the streams stood before it), so that what the
//   server has queued is mixed again with the change in it.
// One mutex guards the table and every field marked "under lock". It is held only for the
// output's mix, for copying a spectrum's frames and for updating counters, never across file
// input or the decoder's copy into a ring: the output runs at a high priority, and a thread of
// ordinary priority that the machine interrupts while it holds the lock would make it wait.
//
// Approximations forced by the platform:
// - Standard error is parked on /dev/null for the few milliseconds of each file open, to keep
//   the MP3 decoder's own notes about damaged data from repeating at every retry.
// - "heard" means handed to the output: positions run ahead of the sound by what the output
//   holds (a sound server's queue, up to 200 ms; SDL's buffer, 2048 frames, 46 to 93 ms). The
//   spectrum leaves out what a sound server still queues, so the picture moves with the sound.
//   A halt takes the 220 frames of its fade first.
// - A paused or stopped output is closed once its fade has been heard (not SDL's disk or dummy
//   driver, whose recordings are kept whole): the sound server sees no stream and may let the
//   device idle; BASS_Start opens it again (a few milliseconds).
// - An output that went away is noticed when its connection fails or SDL reports it stopped,
//   or when it has not asked for sound for a second (a server that vanished unnoticed).
// - A pass lasts round(source frames x 44100 / source rate) frames: what the resampler gives
//   beyond that is dropped, and a shortfall of a few frames is filled with silence, so the pass
//   length, and with it the position, is known exactly from the moment the file is opened.
//   Except for a damaged file: one whose audio ends well before the length its header gives (a
//   cut MP3), or that does not record its length at all (a cut Ogg), has its pass shortened to
//   what really decodes once the decoder reaches that end, and says so once. Until then the
//   length of an unrecorded one is estimated from the file size at 32 kbit/s and grows by ten
//   seconds whenever the decoder comes near it, so its position may fall back while it plays.
//   A file that decodes to nothing at all is refused when it is opened again.
#include "platform/sound/bass.h"
#include "platform/sound/pulse_output.h"
#include "platform/report.h"

#include <SDL2/SDL.h>
#include <fftw3.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int output_rate = 44100;
constexpr int output_channels = 2;
// Frames per SDL output callback (the sound server's own stream keeps a deeper queue that a
// change is written over; see pulse_output.h). A server behind SDL keeps about this much
// queued: 2048 frames, 46 ms, ride out most scheduling stalls of a busy desktop; what is queued
// (46 to 93 ms) plays out before a key is heard to act.
constexpr int device_buffer_frames = 2048;
// Pause, resume, stop, a freed stream and a started one move their level over this many frames
// (5 ms) instead of jumping: a jump in the waveform is heard as a click.
constexpr int ramp_frames = 220;
// A stream freed while it is heard goes on playing for at most this long until the next stream
// starts, then the two cross over: a track change leaves no silence while the next file opens.
constexpr std::uint64_t linger_frames = output_rate / 4;
// An output that has not asked for audio for this long, or that SDL reports stopped, is lost.
constexpr int output_stall_ms = 1000;
// Between two tries to open an output after it was lost, or when none could be opened.
constexpr int reopen_interval_ms = 1000;
// Halted and silent for this long (the device's buffer heard out), a real output is closed so
// that the sound server may let the device idle; BASS_Start opens it again.
constexpr int idle_close_ms = 250;
constexpr std::size_t ring_frames = 65536;    // decoded ahead of the output, and kept behind it
// Frames mixed are kept in the ring this long behind the output, so that a sound server's queue
// can be taken back and mixed again (platform/sound/pulse_output.h); at most `undo_frames` are
// taken back at once, well within it even while the decoder fills the ring. Decoded ahead: the
// rest, about 0.93 s.
constexpr std::size_t kept_behind_frames = 24576;
constexpr int undo_frames = 10240;
// What a sound server's queue may hold of a stream's spectrum frames not yet heard.
constexpr std::size_t heard_frames = 16384;
// The recent mixes, as they may be taken back: 64 pieces of 10 ms, well over the server's queue.
constexpr std::size_t kept_mixes = 64;
constexpr int max_kept_streams = 8;           // a mix of more streams than this cannot be taken back
constexpr std::size_t decode_step_frames = 4096;  // output frames decoded per step
constexpr std::uint64_t max_source_block = 4096;  // file frames read at once
constexpr int min_source_rate = 1000;             // Hz; no audio file is really slower
constexpr int fft_size = 2048;
constexpr int fft_bins = fft_size / 2;
constexpr DWORD no_value = 0xFFFFFFFF;
constexpr QWORD no_length = ~QWORD(0);
constexpr QWORD bytes_per_channel_frame = 4;  // what BASS_POS_BYTE counts: 16-bit stereo
// A pass that falls short of the length the file gives by more than this is a damaged file, not
// the resampler's rounding.
constexpr std::uint64_t tolerated_shortfall_frames = output_rate / 10;
constexpr double assumed_bytes_per_second = 4000.0;  // 32 kbit/s: a generous length for a file without one

struct Stream {
    // Fixed at creation.
    std::string path;
    std::uint64_t file_bytes = 0;   // length of the file on disk
    bool length_recorded = true;    // the file gives its length (a cut Ogg does not); set by
                                    // the decoder thread once it has found the real end

    // Under lock; written once more by the decoder thread when a damaged file ends early.
    std::uint64_t pass_frames = 0;  // output frames in one pass

    // Decoder thread only (and the creating thread before the stream is in the table).
    SNDFILE* file = nullptr;
    SDL_AudioStream* resampler = nullptr;  // source rate and channels -> 44100 Hz stereo float
    int source_channels = 0;
    int source_rate = 0;
    std::uint64_t decoded_in_pass = 0;     // output frames of the current pass put in the ring
    std::uint64_t decoder_generation = 0;  // the generation the decoder is working on
    bool source_exhausted = false;         // the file is read to its end and the resampler flushed
    std::vector<float> source_block;       // frames as read from the file
    std::vector<float> output_block;       // frames as the resampler gives them

    // Under lock.
    std::vector<float> ring = std::vector<float>(ring_frames * output_channels);
    std::size_t ring_start = 0;            // first frame not yet mixed
    std::size_t ring_count = 0;            // frames waiting in the ring
    std::uint64_t generation = 0;          // bumped by a restart; older decoded frames are dropped
    bool decoder_idle = false;             // pass decoded, not looping: nothing to do until played
    bool started = false;                  // BASS_StreamPlay has been called
    bool playing = false;                  // the output mixes this stream
    bool looping = false;                  // a pass is followed by the next from the start
    std::uint64_t heard_in_pass = 0;       // frames of the current pass handed to the output
    bool pass_end_pending = false;         // a pass ended and no position query has said so yet
    float heard[heard_frames] = {};        // the last frames heard, channels averaged, as a ring
    std::size_t heard_next = 0;            // where the next heard frame goes
    std::size_t heard_count = 0;           // frames heard so far, up to heard_frames
    float level = 0.0f;                    // the stream's share of the output, ramped towards
                                           // 1 while it plays and the output runs, else 0
    bool departed = false;                 // freed while heard: plays out its linger, then fades
    std::uint64_t departed_at_play = 0;    // `plays` when it was freed; lingers until it changes
    std::uint64_t linger_left = 0;         // frames it may still play before it must fade
    std::shared_ptr<Stream> follower;      // queued to start the moment this pass ends
    bool follower_flags_loop = false;      // the follower loops once it plays
    std::uint64_t mixed_in = 0;            // the mix that already took this stream's frames
    std::uint64_t heard_in_mix = 0;        // the last mix it was heard in (level above 0)
    std::uint64_t serial = 0;              // fixed at creation: tells this stream from a later
                                           // one made at the same address

    ~Stream() {
        if (resampler) SDL_FreeAudioStream(resampler);
        if (file) sf_close(file);
    }
};

// One stream's part in a mix, as it stood before: what undoing that mix puts back.
struct MixedStream {
    Stream* stream = nullptr;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    std::size_t taken = 0;                 // frames it took from its ring
    std::uint64_t heard_in_pass = 0;
    float level = 0.0f;
    std::uint64_t linger_left = 0;
};

// One mix of the output, kept while a sound server's queue may still be taken back.
struct MixRecord {
    int frames = 0;
    float applied_volume = 1.0f;           // before the mix
    bool undoable = true;                  // no pass ended or began in it, no stream restarted
    int count = 0;
    MixedStream streams[max_kept_streams];
};

struct SoundLayer {
    std::mutex lock;                        // guards `streams`, `running`, `quitting`, Stream fields
    std::condition_variable decoder_wake;   // a stream needs frames, or the layer closes
    std::condition_variable silent_wake;    // the layer closes
    std::map<HSTREAM, std::shared_ptr<Stream>> streams;  // under lock
    std::vector<std::shared_ptr<Stream>> departing;       // under lock: freed, still fading out
    std::uint64_t plays = 0;                // under lock: BASS_StreamPlay calls so far
    std::uint64_t mixes = 0;                // under lock: output buffers mixed so far
    bool running = false;                   // under lock: the output mixes
    bool quitting = false;                  // under lock: the process is ending
    bool silent_quit = false;               // under lock: the silent output's thread is to end
    bool audible = false;                   // under lock: the last mix held a stream's sound
    std::chrono::steady_clock::time_point last_audible;  // under lock: when it last did
    std::chrono::steady_clock::time_point last_mix;      // under lock: the output's last call
    float volume = 1.0f;                    // under lock: scales the mix
    float applied_volume = 1.0f;            // under lock: the gain reached, ramped towards volume
    bool keep_mixes = false;                // under lock: the output may take its recent mixes back
    MixRecord mixes_kept[kept_mixes];       // under lock: a ring of the recent mixes, newest last
    std::size_t mixes_kept_count = 0;
    std::size_t mixes_kept_next = 0;        // where the next record goes
    std::uint64_t last_serial = 0;          // caller's thread

    // Caller's thread only.
    bool open = false;                      // BASS_Init has opened an output
    SDL_AudioDeviceID device = 0;           // the SDL output, if it is the one open
    bool pulse = false;                     // the sound server's own stream is the one open
    bool idle_closed = false;               // the real output is closed while nothing plays
    bool output_lost = false;               // the output went away; the silent one stands in
    bool device_is_recording = false;       // SDL's disk or dummy driver: never closed when idle
    std::string driver;                     // the SDL audio driver that last opened an output
    std::chrono::steady_clock::time_point last_try;     // when an output was last tried
    int change_depth = 0;                   // begin_track_change calls not yet ended
    bool change_pending = false;            // the mix changed within the change of track
    HSTREAM last_handle = 0;
    std::set<std::string> reported_files;   // files whose failure has been said already
    std::set<std::string> short_files;      // under lock: files found to end early, said once
    std::set<std::string> silent_files;     // under lock: files that decoded to nothing
    std::thread decoder;
    std::thread silent_output;
    float* fft_input = nullptr;             // FFTW buffers and plan, made at the first query
    fftwf_complex* fft_output = nullptr;
    fftwf_plan fft_plan = nullptr;
    float hann[fft_size] = {};
};

// Never destroyed: the output and decoder threads may still run while static objects are torn
// down at exit; close_at_exit stops them first.
SoundLayer& layer() {
    static SoundLayer* state = new SoundLayer;
    return *state;
}

// --- Output thread -------------------------------------------------------------------------

// Output thread, under lock: the level `s` is heading for. A freed stream lingers at full level
// while the output runs and no other stream has started since, for at most linger_frames.
float target_level(const SoundLayer& L, const Stream& s) {
    if (!L.running || !s.playing) return 0.0f;
    if (s.departed) return L.plays == s.departed_at_play && s.linger_left > 0 ? 1.0f : 0.0f;
    return 1.0f;
}

// Output thread, under lock: the stream `m` names, if it is still in the table or fading out.
Stream* live_stream(SoundLayer& L, const MixedStream& m) {
    for (auto& [handle, stream] : L.streams)
        if (stream.get() == m.stream && stream->serial == m.serial) return stream.get();
    for (auto& stream : L.departing)
        if (stream.get() == m.stream && stream->serial == m.serial) return stream.get();
    return nullptr;
}

void mix_stream(SoundLayer& L, Stream& s, float* out, int frames, int done = 0);

// Under lock: `s` is heard, or was in a mix that may still be taken back and mixed again (a
// sound server's queue), so a freed stream lives on until that is no longer so.
bool still_heard(const SoundLayer& L, const Stream& s) {
    return s.level > 0.0f || (L.keep_mixes && s.heard_in_mix != 0 && L.mixes - s.heard_in_mix < kept_mixes);
}

// Output thread, under lock: adds the next frames of `s` into `out`, advancing its position by
// what was taken and moving its level towards its target by one ramp step a frame. A stream
// whose level has come down to 0 with nothing to rise to takes nothing: it halts where the
// fade ended. The spectrum records the stream's own frames, unscaled. True when a pass ended or
// began in these frames.
bool mix_stream_frames(SoundLayer& L, Stream& s, float* out, int frames, int done) {
    const float target = target_level(L, s);
    const float step = 1.0f / ramp_frames;
    bool crossed = false;
    for (;;) {
        if (s.level == 0.0f && target == 0.0f) return crossed;
        // Checked before the end of the buffer: a pass that ended with the last frame of the
        // previous buffer is followed at once, before anyone can see it ended alone.
        if (s.heard_in_pass == s.pass_frames && s.follower) {
            // The queued stream takes over at the first frame after this pass, at this one's
            // level: the two tracks meet as they were made, with nothing between them.
            std::shared_ptr<Stream> next = std::move(s.follower);
            next->playing = true;
            next->looping = s.follower_flags_loop;
            next->level = s.level;
            s.playing = false;
            s.level = 0.0f;
            next->mixed_in = L.mixes - 1;  // passed over earlier in this mix, when it was silent
            mix_stream(L, *next, out, frames, done);
            return true;
        }
        if (done == frames) return crossed;
        if (s.heard_in_pass == s.pass_frames) {
            if (!s.looping) {
                s.playing = false;  // the track's own end: its tail is the music, not faded
                s.level = 0.0f;
                return true;
            }
            s.heard_in_pass = 0;
            crossed = true;
        }
        std::uint64_t left_in_pass = s.pass_frames - s.heard_in_pass;
        std::size_t take = std::min<std::size_t>(frames - done, s.ring_count);
        take = std::min<std::uint64_t>(take, left_in_pass);
        if (take == 0) return crossed;  // the decoder is behind: silence, the position waits
        std::size_t i = 0;
        for (; i < take; ++i) {
            if (s.level != target) {
                s.level = target > s.level ? std::min(target, s.level + step) : std::max(target, s.level - step);
            } else if (target == 0.0f) {
                break;  // faded out: halt here
            }
            const float* frame = &s.ring[((s.ring_start + i) % ring_frames) * 2];
            float* o = out + (done + i) * 2;
            o[0] += frame[0] * s.level;
            o[1] += frame[1] * s.level;
            s.heard[s.heard_next] = 0.5f * (frame[0] + frame[1]);
            s.heard_next = (s.heard_next + 1) % heard_frames;
        }
        take = i;
        s.heard_count = std::min<std::size_t>(s.heard_count + take, heard_frames);
        s.ring_start = (s.ring_start + take) % ring_frames;
        s.ring_count -= take;
        s.heard_in_pass += take;
        if (s.departed) s.linger_left -= std::min<std::uint64_t>(s.linger_left, take);
        if (s.heard_in_pass == s.pass_frames) {
            s.pass_end_pending = true;
            crossed = true;
        }
        done += int(take);
        if (take == 0) return crossed;
    }
}

// Output thread, under lock: mixes `s` (once a mix) and, where the output may take its mixes
// back, keeps how the stream stood before in the newest record.
void mix_stream(SoundLayer& L, Stream& s, float* out, int frames, int done) {
    if (s.mixed_in == L.mixes) return;  // already mixed into this buffer as a follower
    s.mixed_in = L.mixes;
    const std::size_t ring_start = s.ring_start;
    MixedStream before{&s, s.serial, s.generation, 0, s.heard_in_pass, s.level, s.linger_left};
    const bool crossed = mix_stream_frames(L, s, out, frames, done);
    if (before.level > 0.0f || s.level > 0.0f) s.heard_in_mix = L.mixes;
    if (!L.keep_mixes) return;
    MixRecord& record = L.mixes_kept[(L.mixes_kept_next + kept_mixes - 1) % kept_mixes];
    if (crossed || record.count == max_kept_streams) {
        record.undoable = false;
        return;
    }
    before.taken = (s.ring_start + ring_frames - ring_start) % ring_frames;
    if (before.taken == 0 && before.level == 0.0f && s.level == 0.0f) return;  // nothing to undo
    record.streams[record.count++] = before;
}

// Output thread, under lock: puts the streams back as they stood before the newest kept mixes,
// as many whole mixes as fit in `frames`, stopping at one that cannot be undone. Their frames are
// still in the rings (kept_behind_frames). Returns the frames undone.
int undo_mixes(SoundLayer& L, int frames) {
    int undone = 0;
    while (L.mixes_kept_count > 0) {
        const std::size_t newest = (L.mixes_kept_next + kept_mixes - 1) % kept_mixes;
        const MixRecord& record = L.mixes_kept[newest];
        if (!record.undoable || undone + record.frames > frames) break;
        for (int i = record.count - 1; i >= 0; --i) {
            const MixedStream& m = record.streams[i];
            Stream* s = live_stream(L, m);
            if (!s || s->generation != m.generation) continue;  // freed and gone, or restarted
            s->ring_start = (s->ring_start + ring_frames - m.taken) % ring_frames;
            s->ring_count += m.taken;
            s->heard_in_pass = m.heard_in_pass;
            s->level = m.level;
            s->linger_left = m.linger_left;
            s->heard_next = (s->heard_next + heard_frames - m.taken) % heard_frames;
            s->heard_count -= std::min(s->heard_count, m.taken);
        }
        L.applied_volume = record.applied_volume;
        undone += record.frames;
        L.mixes_kept_next = newest;
        L.mixes_kept_count--;
    }
    return undone;
}

// Output thread, under lock: what every gain and limit applies to, in one place, after the
// streams are summed. Streams crossing over may add up beyond full scale for a moment.
// The desktop's volume moves over a ramp like every other level change.
void finish_output(SoundLayer& L, float* out, int frames) {
    const float step = 1.0f / ramp_frames;
    for (int i = 0; i < frames; ++i) {
        if (L.applied_volume != L.volume)
            L.applied_volume = L.volume > L.applied_volume ? std::min(L.volume, L.applied_volume + step)
                                                           : std::max(L.volume, L.applied_volume - step);
        for (int c = 0; c < output_channels; ++c) {
            float& sample = out[i * output_channels + c];
            sample = std::clamp(sample * L.applied_volume, -1.0f, 1.0f);
        }
    }
}

// Output thread, takes the lock: mixes the next `frames` frames of every playing stream, and of
// the freed ones still fading out, into `out` (interleaved stereo).
void mix_output(float* out, int frames) {
    SoundLayer& L = layer();
    std::fill(out, out + std::size_t(frames) * output_channels, 0.0f);
    {
        std::lock_guard<std::mutex> guard(L.lock);
        const auto now = std::chrono::steady_clock::now();
        L.last_mix = now;
        L.mixes++;
        if (L.keep_mixes) {
            MixRecord& record = L.mixes_kept[L.mixes_kept_next];
            record.frames = frames;
            record.applied_volume = L.applied_volume;
            record.undoable = true;
            record.count = 0;
            L.mixes_kept_next = (L.mixes_kept_next + 1) % kept_mixes;
            L.mixes_kept_count = std::min(L.mixes_kept_count + 1, kept_mixes);
        }
        for (auto& [handle, stream] : L.streams) mix_stream(L, *stream, out, frames);
        for (auto& stream : L.departing) mix_stream(L, *stream, out, frames);
        finish_output(L, out, frames);
        L.audible = false;
        for (auto& [handle, stream] : L.streams) L.audible |= stream->level > 0.0f;
        for (auto& stream : L.departing) L.audible |= stream->level > 0.0f;
        if (L.audible) L.last_audible = now;
    }
    // The decoder thread also closes the files of streams that have faded out.
    L.decoder_wake.notify_one();
}

// SDL's audio thread.
void sdl_output_callback(void*, Uint8* bytes, int length) {
    mix_output(reinterpret_cast<float*>(bytes), length / int(sizeof(float) * output_channels));
}

// The sound server's writer thread, takes the lock: every stream that is heard has `frames`
// frames decoded, or reaches the end of its pass within them with what follows it decoded too.
// Its queue is filled far faster than it plays, so it waits for the decoder when it would
// otherwise mix silence in place of a stream.
bool streams_ready(int frames) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    for (auto& [handle, stream] : L.streams) {
        const Stream& s = *stream;
        if (!s.playing || target_level(L, s) == 0.0f || s.ring_count >= std::size_t(frames)) continue;
        const std::uint64_t left = s.pass_frames - s.heard_in_pass;
        if (s.ring_count < left) return false;  // the decoder is behind within the pass
        if (s.follower ? s.follower->ring_count < std::uint64_t(frames) - left : s.looping) return false;
    }
    return true;
}

// The sound server's writer thread, takes the lock: undoes the last mixes, at most `frames`.
int take_back_mixes(int frames) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return undo_mixes(L, std::min(frames, undo_frames));
}

// The silent output's thread: consumes one device buffer per buffer period, as a sound card would.
void run_silent_output() {
    SoundLayer& L = layer();
    std::vector<float> scratch(device_buffer_frames * output_channels);
    const auto period = std::chrono::microseconds(1000000LL * device_buffer_frames / output_rate);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        mix_output(scratch.data(), device_buffer_frames);
        next += period;
        auto now = std::chrono::steady_clock::now();
        if (now - next > 10 * period) next = now;  // after a long stall, do not rush to catch up
        std::unique_lock<std::mutex> guard(L.lock);
        if (L.silent_wake.wait_until(guard, next, [&] { return L.quitting || L.silent_quit; })) return;
    }
}

// --- Decoder thread ------------------------------------------------------------------------

// Decoder thread: back to the start of the file.
void rewind_source(Stream& s) {
    sf_seek(s.file, 0, SEEK_SET);
    SDL_AudioStreamClear(s.resampler);
    s.decoded_in_pass = 0;
    s.source_exhausted = false;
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
std::size_t decode_frames(Stream& s, std::size_t wanted, std::uint64_t pass_frames, bool* ended_early) {
    const int frame_bytes = int(sizeof(float)) * output_channels;
    s.output_block.resize(wanted * output_channels);
    std::size_t made = 0;
    while (made < wanted) {
        int ready = SDL_AudioStreamAvailable(s.resampler) / frame_bytes;
        if (ready > 0) {
            int take = int(std::min<std::size_t>(ready, wanted - made));
            int got = SDL_AudioStreamGet(s.resampler, &s.output_block[made * output_channels],
                                         take * frame_bytes);
            if (got <= 0) break;
            made += std::size_t(got / frame_bytes);
            continue;
        }
        if (s.source_exhausted) break;
        // No more of the file than the frames still wanted need: at a very low source rate a
        // block of a fixed size would become gigabytes of output in the resampler.
        sf_count_t block = sf_count_t(std::min<std::uint64_t>(
            max_source_block, (wanted - made) * std::uint64_t(s.source_rate) / output_rate + 1));
        s.source_block.resize(std::size_t(block) * s.source_channels);
        sf_count_t read = sf_readf_float(s.file, s.source_block.data(), block);
        if (read > 0) {
            make_playable(s.source_block.data(), std::size_t(read) * s.source_channels);
            SDL_AudioStreamPut(s.resampler, s.source_block.data(),
                               int(read * s.source_channels * sizeof(float)));
        } else {
            SDL_AudioStreamFlush(s.resampler);
            s.source_exhausted = true;
        }
    }
    *ended_early = false;
    if (made < wanted &&
        (!s.length_recorded || pass_frames - (s.decoded_in_pass + made) > tolerated_shortfall_frames)) {
        *ended_early = true;
        return made;
    }
    std::fill(s.output_block.begin() + made * output_channels,
              s.output_block.begin() + wanted * output_channels, 0.0f);
    return wanted;
}

// Decoder thread, under lock: a damaged file's pass ends where its audio does; said once.
void end_pass_early(SoundLayer& L, Stream& s, std::uint64_t real_frames) {
    const double announced = double(s.pass_frames) / output_rate;
    const bool unrecorded = !s.length_recorded;
    s.pass_frames = real_frames;
    s.length_recorded = true;  // from now on every pass has this length
    if (real_frames == 0) L.silent_files.insert(s.path);
    if (!L.short_files.insert(s.path).second) return;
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
void decode_step(SoundLayer& L, Stream& s) {
    std::uint64_t generation;
    bool looping;
    std::size_t space;
    std::size_t write_at;       // where the next decoded frame goes in the ring
    std::uint64_t pass_frames;  // only this thread changes it, so it holds for the whole step
    {
        std::lock_guard<std::mutex> guard(L.lock);
        generation = s.generation;
        looping = s.looping;
        space = ring_frames - kept_behind_frames - std::min(s.ring_count, ring_frames - kept_behind_frames);
        write_at = (s.ring_start + s.ring_count) % ring_frames;
        // A length that is only an estimate stays ahead of the decoder until the real end shows.
        if (!s.length_recorded && s.pass_frames - s.decoded_in_pass < decode_step_frames &&
            s.generation == s.decoder_generation)
            s.pass_frames += 10 * output_rate;
        pass_frames = s.pass_frames;
    }
    if (generation != s.decoder_generation) {
        rewind_source(s);
        s.decoder_generation = generation;
    }
    if (s.decoded_in_pass == pass_frames) {
        if (pass_frames == 0) return;  // nothing to decode: the stream stands at its end
        if (!looping) {
            std::lock_guard<std::mutex> guard(L.lock);
            if (s.generation == generation && !s.looping) s.decoder_idle = true;
            return;
        }
        rewind_source(s);
    }
    std::size_t wanted = std::min<std::uint64_t>(
        {space, decode_step_frames, pass_frames - s.decoded_in_pass});
    if (wanted == 0) return;
    bool ended_early = false;
    std::size_t made = decode_frames(s, wanted, pass_frames, &ended_early);
    // Copied in before the lock is taken: the output reads only the frames counted in the ring,
    // and only this thread adds to them, so the free part stays free meanwhile. The output never
    // waits on this copy, however long the machine keeps this thread from running.
    for (std::size_t i = 0; i < made; ++i) {
        float* frame = &s.ring[((write_at + i) % ring_frames) * 2];
        frame[0] = s.output_block[i * 2];
        frame[1] = s.output_block[i * 2 + 1];
    }
    std::lock_guard<std::mutex> guard(L.lock);
    if (s.generation != generation) return;  // restarted meanwhile: these frames are stale
    if (ended_early) end_pass_early(L, s, s.decoded_in_pass + made);
    s.ring_count += made;
    s.decoded_in_pass += made;
}

// The decoder thread: keeps every stream's ring filled ahead of the output.
void run_decoder() {
    SoundLayer& L = layer();
    std::vector<std::shared_ptr<Stream>> hungry;
    std::vector<std::shared_ptr<Stream>> faded;
    for (;;) {
        hungry.clear();
        faded.clear();  // the last owners of streams that have faded out: their files close here
        {
            std::unique_lock<std::mutex> guard(L.lock);
            for (;;) {
                if (L.quitting) return;
                auto gone = std::stable_partition(L.departing.begin(), L.departing.end(),
                                                  [&](const auto& stream) { return still_heard(L, *stream); });
                std::move(gone, L.departing.end(), std::back_inserter(faded));
                L.departing.erase(gone, L.departing.end());
                for (auto& [handle, stream] : L.streams)
                    if (!stream->decoder_idle && stream->pass_frames != 0 &&
                        stream->ring_count + kept_behind_frames + decode_step_frames <= ring_frames)
                        hungry.push_back(stream);
                if (!hungry.empty() || !faded.empty()) break;
                L.decoder_wake.wait_for(guard, std::chrono::milliseconds(50));
            }
        }
        // The shared pointers keep a stream alive while it is decoded here, even if the caller
        // frees it meanwhile; the last owner closes the file.
        for (auto& stream : hungry) decode_step(L, *stream);
    }
}

// --- Process end ---------------------------------------------------------------------------

void close_at_exit() {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.quitting = true;
    }
    L.decoder_wake.notify_all();
    L.silent_wake.notify_all();
    if (L.device) SDL_CloseAudioDevice(L.device);
    if (L.pulse) pulse_output_close();
    if (L.decoder.joinable()) L.decoder.join();
    if (L.silent_output.joinable()) L.silent_output.join();
}

// --- The output, kept open on the caller's thread ------------------------------------------

// Caller's thread: the silent output's thread, started when no real output plays.
void start_silent_output() {
    SoundLayer& L = layer();
    if (L.silent_output.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.silent_quit = false;
    }
    L.silent_output = std::thread(run_silent_output);
}

// Caller's thread: ends the silent output's thread (it waits at most one buffer period).
void stop_silent_output() {
    SoundLayer& L = layer();
    if (!L.silent_output.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.silent_quit = true;
    }
    L.silent_wake.notify_all();
    L.silent_output.join();
}

// Caller's thread: the sound server's own stream (pulse_output.h), which the output's mixes may
// be taken back from; the names are the ones the program gave SDL for its sound.
bool open_pulse_output(std::string* why) {
    SoundLayer& L = layer();
    auto hint = [](const char* name, const char* otherwise) {
        const char* value = SDL_GetHint(name);
        return std::string(value && *value ? value : otherwise);
    };
    const PulseNames names{hint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tamvisk"),
                           hint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Tamvisk"),
                           hint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "music")};
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.keep_mixes = true;
        L.mixes_kept_count = 0;
    }
    const bool opened = pulse_output_open(PulseMixer{mix_output, streams_ready, take_back_mixes}, names, why);
    std::lock_guard<std::mutex> guard(L.lock);
    // The output asks for sound from now on; on a busy machine the opening alone may take longer
    // than an output is allowed to stay silent.
    L.last_mix = std::chrono::steady_clock::now();
    L.keep_mixes = opened;
    return opened;
}

// Caller's thread: opens the default output, 44100 Hz stereo float, and lets it play; the
// silent output, if it stood in, ends. Where a PulseAudio server answers (PulseAudio, or
// PipeWire's service for it) and the user has not asked SDL for another driver, the layer's own
// stream on it; otherwise SDL's. `fresh`: SDL's audio driver is started anew first, since its
// connection to a sound server that went away stays dead; it is the driver that worked last (a
// user's SDL_AUDIODRIVER still wins), so a sound server's short absence never sends the show to
// another route to the sound card. The default device is asked for by no name, so a sound server
// may move the stream when its default changes (headphones plugged in).
bool open_output(bool fresh, std::string* why) {
    SoundLayer& L = layer();
    L.last_try = std::chrono::steady_clock::now();
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    const std::string route = L.driver.empty() ? (asked ? asked : "") : L.driver;
    if (route.empty() || route == "pulseaudio") {
        if (open_pulse_output(why)) {
            L.driver = "pulseaudio";
            L.device_is_recording = false;
            stop_silent_output();
            L.pulse = true;
            L.idle_closed = false;
            return true;
        }
        if (!route.empty()) return false;  // the server that played before, or the one asked for
    }
    if (fresh) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (!L.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, L.driver.c_str());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = SDL_GetError();
            return false;
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = output_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = output_channels;
    wanted.samples = device_buffer_frames;
    wanted.callback = sdl_output_callback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device really takes.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!device) {
        *why = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    L.driver = driver ? driver : "";
    L.device_is_recording = L.driver == "disk" || L.driver == "dummy";
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.last_mix = std::chrono::steady_clock::now();
    }
    stop_silent_output();
    L.device = device;
    L.idle_closed = false;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// Caller's thread: closes the real output, whichever it is.
void close_output() {
    SoundLayer& L = layer();
    if (L.device) SDL_CloseAudioDevice(L.device);
    if (L.pulse) pulse_output_close();
    L.device = 0;
    L.pulse = false;
    std::lock_guard<std::mutex> guard(L.lock);
    L.keep_mixes = false;
}

// Caller's thread: the mix has changed; a sound server's queue is mixed again from just ahead of
// what is heard, so the change is heard at once, or at the end of the change of track it is
// part of.
void change_heard_now() {
    SoundLayer& L = layer();
    if (L.change_depth > 0)
        L.change_pending = true;
    else if (L.pulse)
        pulse_output_retract();
}

// Caller's thread: the output has gone away. The silent output stands in, so positions go on
// and the show with them, and an output is tried again every second.
void lose_output(const char* why) {
    SoundLayer& L = layer();
    report_problem("sound", "the sound output was lost (%s); the show goes on silently, and the "
                   "sound comes back once an output opens again (tried every second)", why);
    close_output();
    L.idle_closed = false;
    L.output_lost = true;
    start_silent_output();
}

// Caller's thread, once a frame (from the position query): notices an output that went away,
// tries to open one again at most once a second, and closes a real output that has been halted
// and silent long enough for its last sound to have been heard. Quick when nothing is due:
// a failed try costs a refused connection, a successful one the opening of a stream.
void tend_output() {
    SoundLayer& L = layer();
    if (!L.open) return;
    const auto now = std::chrono::steady_clock::now();
    bool running, audible;
    std::chrono::steady_clock::time_point last_mix, last_audible;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        running = L.running;
        audible = L.audible;
        last_mix = L.last_mix;
        last_audible = L.last_audible;
    }
    if (L.device || L.pulse) {
        if (L.device ? SDL_GetAudioDeviceStatus(L.device) == SDL_AUDIO_STOPPED : pulse_output_failed()) {
            lose_output("the device or its sound server went away");
        } else if (now - last_mix > std::chrono::milliseconds(output_stall_ms)) {
            lose_output("it stopped asking for sound");
        } else if (!running && !audible && !L.device_is_recording &&
                   now - last_audible > std::chrono::milliseconds(idle_close_ms)) {
            close_output();
            L.idle_closed = true;
        }
        return;
    }
    if (L.idle_closed || now - L.last_try < std::chrono::milliseconds(reopen_interval_ms)) return;
    std::string why;
    if (!open_output(true, &why)) return;
    report_problem("sound", L.output_lost ? "the sound output is back" : "a sound output has opened");
    L.output_lost = false;
}

// Says why `path` cannot be played, once per file.
HSTREAM refuse_file(const std::string& path, const std::string& reason) {
    if (layer().reported_files.insert(path).second)
        report_problem("sound", "cannot play \"%s\": %s", printable(path).c_str(), reason.c_str());
    return 0;
}

// libsndfile's MP3 decoder prints its own notes about damaged data on standard error; they would
// repeat at every retry of a damaged file, so standard error is parked on /dev/null meanwhile
// (for the few milliseconds of the open; the reason is said once by refuse_file).
// Takes `descriptor` over: libsndfile closes it with the file, or here when it cannot be read.
SNDFILE* open_quietly(int descriptor, SF_INFO& info) {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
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

std::shared_ptr<Stream> find_stream(HSTREAM handle) {
    auto found = layer().streams.find(handle);
    return found == layer().streams.end() ? nullptr : found->second;
}

}  // namespace

// --- The library calls ---------------------------------------------------------------------

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND) {
    SoundLayer& L = layer();
    if (L.open) return TRUE;
    if (device != -1 || freq != DWORD(output_rate) || flags != 0) {
        report_problem("sound", "BASS_Init supports only the default device at 44100 Hz, no flags");
        return FALSE;
    }
    std::string why;
    bool have_device = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        have_device = open_output(false, &why);
    else
        why = SDL_GetError();
    if (!have_device)
        report_problem("sound", "no audio output device could be opened (%s); playing into a silent output",
                     why.c_str());
    L.open = true;
    L.output_lost = false;
    L.decoder = std::thread(run_decoder);
    if (!have_device) start_silent_output();
    static bool close_registered = false;
    if (!close_registered) std::atexit(close_at_exit);
    close_registered = true;
    return TRUE;
}

BOOL BASS_Free() {
    SoundLayer& L = layer();
    if (!L.open) return FALSE;
    close_at_exit();
    std::map<HSTREAM, std::shared_ptr<Stream>> released;
    std::vector<std::shared_ptr<Stream>> released_fading;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        released.swap(L.streams);
        released_fading.swap(L.departing);
        L.running = false;
        L.quitting = false;
        L.keep_mixes = false;
    }
    released.clear();  // the last owners: every file closes here, with no thread left to read it
    released_fading.clear();
    L.device = 0;
    L.pulse = false;
    L.idle_closed = false;
    L.output_lost = false;
    L.open = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return TRUE;
}

BOOL BASS_Start() {
    SoundLayer& L = layer();
    if (!L.open) return FALSE;
    if (L.idle_closed) {
        std::string why;
        if (!open_output(false, &why) && !open_output(true, &why)) lose_output(why.c_str());
    }
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.running = true;
    }
    change_heard_now();
    return TRUE;
}

namespace {

BOOL halt() {
    SoundLayer& L = layer();
    if (!L.open) return FALSE;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.running = false;
    }
    change_heard_now();
    return TRUE;
}

}  // namespace

BOOL BASS_Pause() {
    return halt();
}

BOOL BASS_Stop() {
    return halt();
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    SoundLayer& L = layer();
    if (mem || !file) return refuse_file("(memory)", "only files given by path can be played");
    std::string path = static_cast<const char*>(file);
    if (offset != 0 || length != 0 || flags != 0)
        return refuse_file(path, "only whole files, with no flags, can be played");
    if (!L.open) return refuse_file(path, "the output is not open (BASS_Init has not been called)");

    // Opened without waiting and judged by what was opened: a FIFO or a device under the name
    // would hold the caller for ever, and the name may change between a look and an open.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return refuse_file(path, std::strerror(errno));
    struct stat info_on_disk {};
    if (fstat(descriptor, &info_on_disk) != 0 || !S_ISREG(info_on_disk.st_mode) || info_on_disk.st_size == 0) {
        close(descriptor);
        return refuse_file(path, S_ISREG(info_on_disk.st_mode) ? "the file is empty (0 bytes)" : "not a regular file");
    }
    SF_INFO info{};
    SNDFILE* source = open_quietly(descriptor, info);
    if (!source) return refuse_file(path, open_failure(sf_error(nullptr)));
    auto s = std::make_shared<Stream>();
    s->serial = ++L.last_serial;
    s->file = source;
    s->path = path;
    s->file_bytes = std::uint64_t(info_on_disk.st_size);
    s->source_channels = info.channels;
    s->source_rate = info.samplerate;
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels <= 0)
        return refuse_file(path, "the file holds no audio");
    // Below this the resampler would hold hundreds of megabytes for each second of the file.
    if (info.samplerate < min_source_rate)
        return refuse_file(path, "its sample rate of " + std::to_string(info.samplerate) + " Hz is below " +
                                     std::to_string(min_source_rate) + " Hz");
    if (info.channels > 255)
        return refuse_file(path, "it has " + std::to_string(info.channels) + " channels; at most 255 can be played");
    {
        std::lock_guard<std::mutex> guard(L.lock);
        if (L.silent_files.count(path)) return refuse_file(path, "no audio can be decoded from it");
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
    if (s->pass_frames == 0) return refuse_file(path, "the file holds no audio");
    s->resampler = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(info.channels), info.samplerate,
                                      AUDIO_F32SYS, output_channels, output_rate);
    if (!s->resampler)
        return refuse_file(path, std::string("cannot convert its audio: ") + SDL_GetError());

    // The first frames are decoded here, a few milliseconds of file input, so that the stream can
    // be heard from the first output buffer after BASS_StreamPlay; with a sound server's queue,
    // as many as a change writes over what it has queued (about 0.28 s).
    decode_step(L, *s);
    for (std::size_t before = 0; L.pulse && s->ring_count > before && s->ring_count < std::size_t(undo_frames);) {
        before = s->ring_count;
        decode_step(L, *s);
    }

    HSTREAM handle;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        do handle = ++L.last_handle;
        while (handle == 0 || handle == no_value || L.streams.count(handle));
        L.streams[handle] = s;
    }
    L.decoder_wake.notify_one();
    return handle;
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL, DWORD flags) {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        std::shared_ptr<Stream> found = find_stream(handle);
        if (!found) return FALSE;
        Stream& s = *found;
        if (s.started) {
            // Again from the start: what was decoded ahead belongs to the old position.
            s.generation++;
            s.ring_count = 0;
            s.heard_in_pass = 0;
            s.pass_end_pending = false;
            s.level = 0.0f;
        }
        L.plays++;
        s.started = true;
        s.playing = true;
        s.looping = (flags & BASS_SAMPLE_LOOP) != 0;
        s.decoder_idle = false;
    }
    L.decoder_wake.notify_one();
    change_heard_now();
    return TRUE;
}

BOOL queue_stream_after(HSTREAM next, HSTREAM current, DWORD flags) {
    std::lock_guard<std::mutex> guard(layer().lock);
    std::shared_ptr<Stream> queued = find_stream(next);
    std::shared_ptr<Stream> playing = find_stream(current);
    if (!queued || !playing || queued == playing || queued->started) return FALSE;
    queued->started = true;
    playing->follower = queued;
    playing->follower_flags_loop = (flags & BASS_SAMPLE_LOOP) != 0;
    return TRUE;
}

void begin_track_change() {
    layer().change_depth++;
}

void end_track_change() {
    SoundLayer& L = layer();
    if (L.change_depth == 0 || --L.change_depth > 0 || !L.change_pending) return;
    L.change_pending = false;
    change_heard_now();
}

BOOL BASS_StreamFree(HSTREAM handle) {
    SoundLayer& L = layer();
    std::shared_ptr<Stream> released;  // closed after the lock is let go (or by the decoder)
    std::unique_lock<std::mutex> guard(L.lock);
    auto found = L.streams.find(handle);
    if (found == L.streams.end()) return FALSE;
    released = std::move(found->second);
    L.streams.erase(found);
    released->follower = nullptr;
    for (auto& [other, stream] : L.streams)
        if (stream->follower == released) stream->follower = nullptr;
    if (still_heard(L, *released)) {
        // Heard now: it plays on until the next stream starts, then fades out as that one fades in.
        released->departed = true;
        released->departed_at_play = L.plays;
        released->linger_left = linger_frames;
        L.departing.push_back(std::move(released));
        guard.unlock();
        change_heard_now();
    }
    return TRUE;
}

DWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode) {
    SoundLayer& L = layer();
    if (mode == BASS_FILEPOS_CURRENT) tend_output();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found) return no_value;
    Stream& s = *found;
    if (mode == BASS_FILEPOS_END) return DWORD(s.file_bytes);
    if (mode != BASS_FILEPOS_CURRENT) return no_value;
    if (s.pass_end_pending) {
        s.pass_end_pending = false;
        return DWORD(s.file_bytes);
    }
    if (s.pass_frames == 0) return DWORD(s.file_bytes);  // decoded to nothing: at its end
    unsigned __int128 offset = (unsigned __int128)s.heard_in_pass * s.file_bytes / s.pass_frames;
    return DWORD(offset);
}

DWORD BASS_ChannelGetData(HSTREAM handle, void* buffer, DWORD length) {
    SoundLayer& L = layer();
    if (length != DWORD(BASS_DATA_FFT2048)) return no_value;
    float* magnitudes = static_cast<float*>(buffer);
    if (!L.fft_plan) {
        L.fft_input = fftwf_alloc_real(fft_size);
        L.fft_output = fftwf_alloc_complex(fft_bins + 1);
        L.fft_plan = fftwf_plan_dft_r2c_1d(fft_size, L.fft_input, L.fft_output, FFTW_ESTIMATE);
        for (int n = 0; n < fft_size; ++n)
            L.hann[n] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / fft_size));
    }
    std::size_t heard_count;
    const std::size_t queued_frames =
        L.pulse ? std::min<std::size_t>(pulse_output_delay_frames(), heard_frames - fft_size) : 0;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        std::shared_ptr<Stream> found = find_stream(handle);
        if (!found) {
            std::fill(magnitudes, magnitudes + fft_bins, 0.0f);
            return no_value;
        }
        Stream& s = *found;
        // A sound server's queue holds the newest frames mixed: they are not heard yet.
        const std::size_t queued = std::min(queued_frames, s.heard_count);
        heard_count = std::min<std::size_t>(s.heard_count - queued, fft_size);
        const std::size_t end = (s.heard_next + heard_frames - queued) % heard_frames;
        // Oldest first; frames not heard yet are silence at the front.
        std::size_t missing = fft_size - heard_count;
        std::fill(L.fft_input, L.fft_input + missing, 0.0f);
        for (std::size_t i = missing; i < std::size_t(fft_size); ++i)
            L.fft_input[i] = s.heard[(end + heard_frames - fft_size + i) % heard_frames];
    }
    if (heard_count == 0) {
        std::fill(magnitudes, magnitudes + fft_bins, 0.0f);
        return fft_bins * sizeof(float);
    }
    for (int n = 0; n < fft_size; ++n) L.fft_input[n] *= L.hann[n];
    fftwf_execute(L.fft_plan);
    // Amplitude-correct: 2/N for the one-sided spectrum, times 2 for the Hann window's mean of
    // 1/2, so a full-scale sine centred on bin k reads 1.0 there.
    for (int k = 0; k < fft_bins; ++k)
        magnitudes[k] = 4.0f * std::sqrt(L.fft_output[k][0] * L.fft_output[k][0] +
                                         L.fft_output[k][1] * L.fft_output[k][1]) / fft_size;
    return fft_bins * sizeof(float);
}

BOOL BASS_SetVolume(float volume) {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.volume = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
    }
    change_heard_now();
    return TRUE;
}

float BASS_GetVolume() {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return L.volume;
}

DWORD BASS_ChannelIsActive(HSTREAM handle) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found || !found->playing) return BASS_ACTIVE_STOPPED;
    return L.running ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_PAUSED;
}

QWORD BASS_ChannelGetLength(HSTREAM handle, DWORD mode) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found || mode != BASS_POS_BYTE || !found->length_recorded) return no_length;
    return found->pass_frames * bytes_per_channel_frame;
}

QWORD BASS_ChannelGetPosition(HSTREAM handle, DWORD mode) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found || mode != BASS_POS_BYTE) return no_length;
    return found->heard_in_pass * bytes_per_channel_frame;
}

double BASS_ChannelBytes2Seconds(HSTREAM handle, QWORD bytes) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    if (!find_stream(handle)) return -1.0;
    return double(bytes) / double(bytes_per_channel_frame) / output_rate;
}
