// The sound layer's units and its one stream record, shared by its parts: the decoder fills a
// stream's ring, the mixer takes frames from it and taps them for the spectrum. Knows no file
// format, no output and no clock.
//
// Units, used throughout: a frame is one instant of the 44100 Hz stereo output (two float
// samples); a pass is one play-through of a file, `pass_frames` frames long after resampling;
// a byte offset is a position in the file as stored on disk.
//
// A stream's fields are grouped by who may touch them. One mutex, the layer's (bass.cpp), guards
// every field marked "under lock".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int output_rate = 44100;
constexpr int output_channels = 2;
// A stream's ring: decoded ahead of the output, and kept behind it.
constexpr std::size_t ring_frames = 65536;
// Frames mixed are kept in the ring this long behind the output, so that an output that takes
// its mixes back (a sound server's queue, pulse_output.cpp) finds them there again. At most
// `undo_frames` are taken back at once, well within it even while the decoder fills the ring.
// Decoded ahead: the rest, about 0.93 s.
constexpr std::size_t kept_behind_frames = 24576;
constexpr int undo_frames = 10240;
// The spectrum's tap: the stream's last frames handed to the output, channels averaged. It holds
// what a sound server's queue may hold of them not yet sounding, and a transform's length more.
constexpr std::size_t tap_frames = 16384;

// What the decoder alone keeps of a stream: the file and its resampler (decoder.cpp).
struct Source;

struct Stream {
    ~Stream();  // closes the file (decoder.cpp)

    // Fixed at creation.
    std::string path;
    std::uint64_t file_bytes = 0;   // length of the file on disk
    std::uint64_t serial = 0;       // tells this stream from a later one made at the same address

    // Decoder thread only (and the creating thread before the stream is in the table).
    Source* source = nullptr;

    // Under lock; written by the decoder thread when a damaged file ends early.
    std::uint64_t pass_frames = 0;  // output frames in one pass
    bool length_recorded = true;    // the file gives its length (a cut Ogg does not)

    // Under lock: the ring, filled by the decoder, emptied by the mixer.
    std::vector<float> ring = std::vector<float>(ring_frames * output_channels);
    std::size_t ring_start = 0;            // first frame not yet mixed
    std::size_t ring_count = 0;            // frames waiting in the ring
    std::uint64_t generation = 0;          // bumped by a restart; older decoded frames are dropped
    bool decoder_idle = false;             // pass decoded, not looping: nothing to do until played

    // Under lock: the mixer's.
    bool started = false;                  // BASS_StreamPlay or queue_stream_after has been called
    std::uint64_t played_at = 0;           // the mixer's `plays` after its last BASS_StreamPlay
    bool playing = false;                  // the output mixes this stream
    bool looping = false;                  // a pass is followed by the next from the start
    std::uint64_t mixed_in_pass = 0;       // frames of the current pass handed to the output
    bool pass_end_pending = false;         // a pass ended and no position query has said so yet
    float level = 0.0f;                    // the stream's share of the output, ramped towards
                                           // 1 while it plays and the output runs, else 0
    bool departed = false;                 // freed while it sounds: plays out its linger, then fades
    std::uint64_t departed_at_play = 0;    // `plays` when it was freed; lingers until it changes
    std::uint64_t linger_left = 0;         // frames it may still play before it must fade
    std::shared_ptr<Stream> follower;      // queued to start the moment this pass ends
    bool follower_loops = false;           // the follower loops once it plays
    std::uint64_t mixed_in = 0;            // the mix that already took this stream's frames
    std::uint64_t last_sounding_mix = 0;   // the last mix it had a level above 0 in

    // Under lock: the spectrum's tap, written by the mixer.
    float tap[tap_frames] = {};            // the last frames mixed, channels averaged, as a ring
    std::size_t tap_next = 0;              // where the next frame goes
    std::size_t tap_count = 0;             // frames tapped so far, up to tap_frames
};
