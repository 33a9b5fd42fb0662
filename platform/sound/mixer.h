// The mixer: the streams of the table summed into the output's frames, every level change a
// 5 ms ramp, a queued stream taking over at the frame its predecessor's pass ends, and the recent
// mixes kept so that an output may give them back to be mixed again. Pure code on buffers: no
// device, no file, no clock and no lock of its own; the layer (bass.cpp) holds its lock around
// every call here, and the decoder fills the rings it reads.
#pragma once

#include "platform/sound/stream.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Pause, resume, stop, a freed stream and a started one move their level over this many frames
// (5 ms) instead of jumping: a jump in the waveform is heard as a click.
constexpr int ramp_frames = 220;
// A stream freed while it sounds goes on playing for at most this long until the next stream
// starts, then the two cross over: a track change leaves no silence while the next file opens.
constexpr std::uint64_t linger_frames = output_rate / 4;
// The recent mixes, as they may be taken back: 64 pieces of 10 ms, well over a server's queue.
constexpr std::size_t kept_mixes = 64;
constexpr int max_kept_streams = 8;  // a mix of more streams than this cannot be taken back

// One stream's part in a mix, as it stood before: what undoing that mix puts back.
struct MixedStream {
    Stream* stream = nullptr;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    std::size_t taken = 0;                 // frames it took from its ring
    std::uint64_t mixed_in_pass = 0;
    float level = 0.0f;
    std::uint64_t linger_left = 0;
};

// One mix, kept while the output may still give it back.
struct MixRecord {
    int frames = 0;
    float applied_volume = 1.0f;           // before the mix
    bool undoable = true;                  // no pass ended or began in it, no stream restarted
    int count = 0;
    MixedStream streams[max_kept_streams];
};

struct Mixer {
    std::map<std::uint32_t, std::shared_ptr<Stream>> streams;  // by the library's handles
    std::vector<std::shared_ptr<Stream>> departing;  // freed, still fading out
    std::uint64_t plays = 0;                // BASS_StreamPlay calls so far
    std::uint64_t mixes = 0;                // output buffers mixed so far
    bool running = false;                   // the output runs (BASS_Start), not halted
    bool holding = false;                   // a change of track is under way: the streams sound
                                            // as they did when it began, until it ends
    bool running_held = false;              // `running` when the change began
    std::uint64_t plays_held = 0;           // `plays` when the change began
    bool audible = false;                   // the last mix held a stream's sound
    float volume = 1.0f;                    // scales the mix
    float applied_volume = 1.0f;            // the gain reached, ramped towards volume
    bool keep_mixes = false;                // the output may give its recent mixes back
    MixRecord mixes_kept[kept_mixes];       // a ring of the recent mixes, newest last
    std::size_t mixes_kept_count = 0;
    std::size_t mixes_kept_next = 0;        // where the next record goes
};

// Mixes the next `frames` frames of every playing stream, and of the freed ones still fading
// out, into `out` (interleaved stereo), at the volume and limited to full scale.
void mix(Mixer& m, float* out, int frames);

// Every stream that sounds has `frames` frames decoded, or reaches the end of its pass within
// them with what follows it decoded too: an output that fills far ahead waits for the decoder
// rather than mix silence in place of a stream.
bool streams_ready(const Mixer& m, int frames);

// Puts the streams back as they stood before the newest kept mixes, as many whole mixes as fit
// in `frames` (at most undo_frames), stopping at one that cannot be undone. Returns the frames
// undone; mixed again, they come out with whatever changed since.
int take_back(Mixer& m, int frames);

// From now on keep (or stop keeping) the mixes for take_back; the kept ones are dropped.
void keep_mixes(Mixer& m, bool keep);

// A change of track begins (hold_mix) and ends (release_mix). Meanwhile the mix goes on as it
// stood when the change began: a halt, a freed stream and a started one are heard together when
// it ends, and a caller kept from running in the middle leaves no silence in the output's queue.
// A freed stream's linger does not run out meanwhile.
void hold_mix(Mixer& m);
void release_mix(Mixer& m);

// Plays `s` from the start of a pass; a stream played before starts again from its start.
void play_stream(Mixer& m, Stream& s, bool loop);

// `next` takes over from `current` at the end of current's pass. False when they are the same
// or `next` has been played or queued already.
bool queue_after(const std::shared_ptr<Stream>& next, Stream& current, bool loop);

// Takes `handle` out of the table and returns its stream (null if there is none), for the caller
// to let go of once the lock is let go: the last owner closes the file. One that sounds, or
// whose mixes may still be given back, goes on fading among the departing (`*departing`).
std::shared_ptr<Stream> remove_stream(Mixer& m, std::uint32_t handle, bool* departing);

// `s` sounds, or was in a mix that may still be given back: it must stay where the mixer finds it.
bool still_in_output(const Mixer& m, const Stream& s);

// Moves the freed streams that have faded out, and can no longer be given back, into `gone`.
void collect_faded(Mixer& m, std::vector<std::shared_ptr<Stream>>& gone);
