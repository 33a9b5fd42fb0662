// The decoder: opens and checks a file (libsndfile), and on a thread of its own reads and
// resamples it (SDL's audio-stream resampler) ahead into its stream's ring, pass after pass.
// Knows nothing of the output or the mix: which streams there are, and which freed ones may be
// closed, it asks of the layer.
//
// Approximations forced by the platform:
// - Standard error is parked on /dev/null for the few milliseconds of each file open, to keep
//   the MP3 decoder's own notes about damaged data from repeating at every retry.
// - A pass lasts round(source frames x 44100 / source rate) frames: what the resampler gives
//   beyond that is dropped, and a shortfall of a few frames is filled with silence, so the pass
//   length, and with it the position, is known exactly from the moment the file is opened.
//   Except for a damaged file: one whose audio ends well before the length its header gives (a
//   cut MP3), or that does not record its length at all (a cut Ogg), has its pass shortened to
//   what really decodes once the decoder reaches that end, and says so once. Until then the
//   length of an unrecorded one is estimated from the file size at 32 kbit/s and grows by ten
//   seconds whenever the decoder comes near it, so its position may fall back while it plays.
//   A file that decodes to nothing at all is refused when it is opened again.
#pragma once

#include "platform/sound/stream.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using StreamList = std::vector<std::shared_ptr<Stream>>;

struct Decoder {
    std::mutex* lock = nullptr;            // the layer's: guards the streams and the fields below
    std::condition_variable wake;          // a stream needs frames, a freed one faded, or the end
    bool quit = false;                     // under lock: the thread is to end
    std::set<std::string> short_files;     // under lock: files found to end early, said once
    std::set<std::string> silent_files;    // under lock: files that decoded to nothing
    // Under lock, on the decoder's thread: every stream to keep decoded ahead, and the freed
    // ones whose files may close now (moved out of the layer's keeping).
    void (*collect)(StreamList& streams, StreamList& closing) = nullptr;
    std::thread thread;
};

// Caller's thread: opens the file at `path` and checks that it can be played; the stream, with
// its pass length and nothing decoded yet, or null and the reason in `why`.
std::shared_ptr<Stream> open_stream(Decoder& d, const std::string& path, std::string* why);

// Caller's thread, before `s` is in the layer's table: decodes its first frames, a step's worth
// or as many as `frames` (a few milliseconds of file input a step).
void decode_first(Decoder& d, Stream& s, std::size_t frames);

// Caller's thread, for a stream that is never played: its whole pass, decoded into `frames`
// (interleaved stereo); a damaged file's pass ends where its audio does.
void decode_whole_pass(Stream& s, std::vector<float>& frames);

// Caller's thread: starts and ends the decoder's thread. Ending it waits for its current step.
void start_decoder(Decoder& d);
void stop_decoder(Decoder& d);
