// A sound server's own playback stream as an output (output.h), where a PulseAudio server
// answers: PulseAudio itself, or PipeWire's PulseAudio service.
//
// Implements: one playback stream of 44100 Hz stereo float on the server's default sink, kept
// filled from the layer's mixer by a writer thread of its own. The server holds a deep queue
// (200 ms), so a machine that stops the program for a moment is not heard; a change (a key, the
// desktop's volume) is still heard at once, because the queued sound is mixed again from just
// ahead of where the server reads and written over what was queued.
//
// Approximations:
// - Sound is taken back only in the pieces it was mixed in, and never over a track's end: a
//   change made just after one waits for the end to play out (at most the queue's 200 ms).
// - Where the server reads now is asked of it when a change comes, and carried forward at the
//   stream's pace from the freshest of its recent answers: a server that was itself kept from
//   running answers with where it read some cycles ago (PipeWire's PulseAudio service was seen
//   60 ms behind on a loaded machine). The rewrite starts 40 ms beyond that point, more than the
//   server takes at once (PipeWire about 11 ms) and the time the rewrite takes to reach it. One
//   that still reaches the server after it has read past that point is heard as a click, or as
//   a silence of the server's own cycles.
// - A change of track is written over the queue once, when it ends (bass.h); until then the
//   queue is kept filled with the track that played, so a caller kept from running in the
//   middle of a change delays it rather than leaving a silence.
//
// Threads: the caller's thread opens and closes the stream and asks for a rewrite; the writer
// thread runs the connection's main loop, fills the queue as the server asks for more and does
// the rewrites. The two share only the atomics of `ServerStream` and pa_mainloop_wakeup.
#include "platform/sound/output.h"

#include <pulse/pulseaudio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
constexpr std::size_t frame_bytes = sizeof(float) * channels;
// What the server holds. A stall of the whole machine shorter than this is not heard.
constexpr int queue_frames = rate / 5;           // 200 ms
// The server asks for more in pieces of this size and keeps about this much in its sink's own
// buffer, beyond the reach of a rewrite.
constexpr int request_frames = rate / 50;        // 20 ms
// Mixed at a time; a change takes back whole pieces.
constexpr int piece_frames = 441;                // 10 ms
// A rewrite starts this far beyond the point the server reads at, which may jump on by a whole
// period of the server's own (PipeWire takes about 11 ms at a time for a stream that asks for
// 20 ms pieces) in the time the rewrite takes to reach it; on a heavily loaded machine that
// time alone passed 25 ms now and then.
constexpr int ahead_frames = rate / 25;          // 40 ms
// Below this much queued, a piece is mixed even if a stream's decoder is behind (it then plays
// silence there, as it would on any output).
constexpr int low_frames = rate / 20;            // 50 ms
constexpr auto connect_limit = std::chrono::seconds(2);
constexpr auto timing_limit = std::chrono::milliseconds(100);
// The server's recent answers on where it reads, kept to tell a stale one from a fresh one: it
// says so every few hundred milliseconds by itself (PA_STREAM_AUTO_TIMING_UPDATE), and at each
// rewrite. An answer older than this is not carried forward (the clocks may drift apart).
constexpr int kept_reads = 8;
constexpr auto read_memory = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// Where the server read, and when.
struct ReadPoint {
    std::int64_t frame = 0;
    Clock::time_point at;
};

struct ServerStream {
    MixSource mixer{};
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::thread writer;
    std::atomic<bool> quit{false};
    std::atomic<bool> retract{false};
    std::atomic<bool> failed{false};
    std::atomic<int> delay{0};

    // Writer thread only (and the caller's before it starts).
    std::int64_t written = 0;     // frames written: the server's write index, in frames
    std::size_t queue_bytes = 0;  // the queue the server granted
    bool seek_next = false;       // the next piece goes at `written`, over what is queued there
    int rewrite_left = 0;         // frames taken back and not yet written again
    bool waiting = false;         // the last fill stopped for the decoder, not for the server
    ReadPoint reads[kept_reads];  // the server's recent answers while it played, as a ring
    int reads_kept = 0;
    int reads_next = 0;
    std::vector<float> piece = std::vector<float>(std::size_t(piece_frames) * channels);
};

ServerStream* current = nullptr;  // caller's thread

pid_t thread_id() {
    return pid_t(syscall(SYS_gettid));
}

bool connection_good(const ServerStream& o) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(o.context))) return false;
    return !o.stream || PA_STREAM_IS_GOOD(pa_stream_get_state(o.stream));
}

// Runs the main loop until `done` holds, the connection fails or the time is up.
template <typename Done>
bool run_until(ServerStream& o, Done done, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (!connection_good(o)) return false;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(o.loop, int(left.count())) < 0 || pa_mainloop_poll(o.loop) < 0 ||
            pa_mainloop_dispatch(o.loop) < 0)
            return false;
    }
}

void release(ServerStream& o) {
    if (o.stream) {
        pa_stream_disconnect(o.stream);
        pa_stream_unref(o.stream);
    }
    if (o.context) {
        pa_context_disconnect(o.context);
        pa_context_unref(o.context);
    }
    if (o.loop) pa_mainloop_free(o.loop);
    o.stream = nullptr;
    o.context = nullptr;
    o.loop = nullptr;
}

// Writer thread: what is missing from the server's queue is mixed and written, a piece at a
// time, as long as the streams have their frames decoded (or the queue runs low). What was
// taken back is written again at once, whatever the server has asked for: the server's queue
// keeps its length, and the rewrite must reach it before it reads that far.
bool fill(ServerStream& o) {
    o.waiting = false;
    for (;;) {
        std::size_t writable = pa_stream_writable_size(o.stream);
        if (writable == std::size_t(-1)) return false;
        if (o.rewrite_left == 0) {
            if (writable < piece_frames * frame_bytes) return true;
            const bool low = writable + low_frames * frame_bytes > o.queue_bytes;
            o.waiting = !low && !o.mixer.ready(piece_frames);
            if (o.waiting) return true;
        }
        o.rewrite_left = std::max(0, o.rewrite_left - piece_frames);
        o.mixer.mix(o.piece.data(), piece_frames);
        const std::int64_t offset = o.seek_next ? o.written * std::int64_t(frame_bytes) : 0;
        const pa_seek_mode_t mode = o.seek_next ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE;
        if (pa_stream_write(o.stream, o.piece.data(), piece_frames * frame_bytes, nullptr, offset, mode) < 0)
            return false;
        o.seek_next = false;
        o.written += piece_frames;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(o.stream, &latency, &negative) == 0)
            o.delay = negative ? 0 : int(std::min<pa_usec_t>(latency * rate / 1000000, rate));
    }
}

// Writer thread: notes where the server's timing answer says it reads, while it plays.
void note_read_point(ServerStream& o) {
    const pa_timing_info* timing = pa_stream_get_timing_info(o.stream);
    if (!timing || timing->read_index_corrupt || !timing->playing) return;
    timeval now;
    pa_gettimeofday(&now);
    const auto age = std::chrono::microseconds(pa_timeval_diff(&now, &timing->timestamp));
    o.reads[o.reads_next] = {timing->read_index / std::int64_t(frame_bytes), Clock::now() - age};
    o.reads_next = (o.reads_next + 1) % kept_reads;
    o.reads_kept = std::min(o.reads_kept + 1, kept_reads);
}

// Writer thread: the server stopped or started reading; what it said before no longer runs on
// at the stream's pace.
void forget_read_points(ServerStream& o) {
    o.reads_kept = 0;
}

// Writer thread: where the server reads now, as far as its recent answers tell: each carried
// forward by the time since, the furthest of them (a stale answer only falls short). -1 when
// it has not said so lately.
std::int64_t read_point_now(const ServerStream& o) {
    const auto now = Clock::now();
    std::int64_t furthest = -1;
    for (int i = 0; i < o.reads_kept; ++i) {
        const ReadPoint& r = o.reads[i];
        if (now - r.at > read_memory) continue;
        const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - r.at).count();
        furthest = std::max(furthest, r.frame + std::int64_t(since) * rate / 1000000);
    }
    return furthest;
}

// Writer thread: the mix changed. The server says where it reads; everything mixed beyond a
// little past that point is taken back, to be mixed again and written over the old.
void rewrite(ServerStream& o) {
    // Asked twice, the second time once the first is answered: a server that was kept from
    // running may answer at once with where it read before it caught up, and has by the second.
    // Both within the one limit, as the queue is not filled meanwhile; a second answer that
    // does not come in time leaves the first.
    const auto deadline = std::chrono::steady_clock::now() + timing_limit;
    for (int question = 0; question < 2; ++question) {
        bool answered = false;
        pa_operation* asked = pa_stream_update_timing_info(
            o.stream, [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; }, &answered);
        if (!asked) return;
        const bool known = run_until(o, [&] { return answered; }, deadline - std::chrono::steady_clock::now());
        if (!answered) pa_operation_cancel(asked);
        pa_operation_unref(asked);
        if (!known && question == 0) return;
        if (!known) break;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(o.stream);
    if (!timing || timing->read_index_corrupt) return;
    // The answer itself was noted as it came (the latency update callback).
    // Not playing (yet, or after running dry), it reads nowhere beyond the index it gave.
    const std::int64_t read = timing->playing ? read_point_now(o) : timing->read_index / std::int64_t(frame_bytes);
    if (read < 0) return;
    const std::int64_t back = o.written - (read + ahead_frames);
    if (back < piece_frames) return;
    const int undone = o.mixer.take_back(int(std::min<std::int64_t>(back, queue_frames * 2)));
    if (undone == 0) return;
    o.written -= undone;
    o.seek_next = true;
    o.rewrite_left = undone;
}

void run_writer(ServerStream* o) {
    // The queue is deep, but a writer that the machine starves for longer than it empties it
    // is heard; a raised priority where the system allows it (SDL's audio thread does the same).
    setpriority(PRIO_PROCESS, thread_id(), -20);
    // Filled first: the server asks for the whole queue when the stream is made, and says
    // nothing more until it has begun to play it.
    for (;;) {
        if (o->quit) return;
        if (!connection_good(*o)) break;
        int wait_us = -1;
        if (o->retract.exchange(false)) rewrite(*o);
        if (!fill(*o)) break;
        // Waiting for the decoder: looked at again shortly, as the server may not ask for more
        // until it has what it waits for before it starts to play.
        if (o->waiting) wait_us = wait_us < 0 ? 5000 : std::min(wait_us, 5000);
        if (pa_mainloop_prepare(o->loop, wait_us) < 0 || pa_mainloop_poll(o->loop) < 0 ||
            pa_mainloop_dispatch(o->loop) < 0)
            break;
    }
    o->failed = true;
}

void close();

bool open(const MixSource& mixer, const OutputNames& names, std::string* why) {
    close();
    auto o = std::make_unique<ServerStream>();
    o->mixer = mixer;
    o->loop = pa_mainloop_new();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, names.application.c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, names.role.c_str());
    o->context = pa_context_new_with_proplist(pa_mainloop_get_api(o->loop), names.application.c_str(), properties);
    pa_proplist_free(properties);
    if (!o->context || pa_context_connect(o->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !run_until(*o, [&] { return pa_context_get_state(o->context) == PA_CONTEXT_READY; }, connect_limit)) {
        *why = o->context ? pa_strerror(pa_context_errno(o->context)) : "the sound server's client cannot start";
        if (pa_context_get_state(o->context) != PA_CONTEXT_FAILED) *why = "no sound server answered";
        release(*o);
        return false;
    }
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, channels};
    pa_proplist* stream_properties = pa_proplist_new();
    pa_proplist_sets(stream_properties, PA_PROP_MEDIA_ROLE, names.role.c_str());
    o->stream = pa_stream_new_with_proplist(o->context, names.stream.c_str(), &format, nullptr, stream_properties);
    pa_proplist_free(stream_properties);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = queue_frames * frame_bytes;
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = request_frames * frame_bytes;
    attr.fragsize = std::uint32_t(-1);
    // Early requests: the sink keeps only a request's worth, and the rest of the queue waits in
    // the server's buffer for this stream, where it can be written over.
    const auto flags = pa_stream_flags_t(PA_STREAM_EARLY_REQUESTS | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_INTERPOLATE_TIMING);
    if (!o->stream || pa_stream_connect_playback(o->stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
        !run_until(*o, [&] { return pa_stream_get_state(o->stream) == PA_STREAM_READY; }, connect_limit)) {
        *why = std::string("the sound server refused a stream: ") + pa_strerror(pa_context_errno(o->context));
        release(*o);
        return false;
    }
    // Callbacks on the writer thread, which runs the connection's main loop.
    pa_stream_set_latency_update_callback(
        o->stream, [](pa_stream*, void* stream) { note_read_point(*static_cast<ServerStream*>(stream)); }, o.get());
    pa_stream_set_underflow_callback(
        o->stream, [](pa_stream*, void* stream) { forget_read_points(*static_cast<ServerStream*>(stream)); }, o.get());
    pa_stream_set_started_callback(
        o->stream, [](pa_stream*, void* stream) { forget_read_points(*static_cast<ServerStream*>(stream)); }, o.get());
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(o->stream);
    o->queue_bytes = granted ? granted->tlength : attr.tlength;
    current = o.release();
    current->writer = std::thread(run_writer, current);
    return true;
}

void close() {
    if (!current) return;
    current->quit = true;
    pa_mainloop_wakeup(current->loop);
    current->writer.join();
    release(*current);
    delete current;
    current = nullptr;
}

bool failed() {
    return current && current->failed;
}

void rewrite_queue() {
    if (!current) return;
    current->retract = true;
    pa_mainloop_wakeup(current->loop);
}

int queued_frames() {
    return current ? current->delay.load() : 0;
}

}  // namespace

const Output pulse_output{open, close, failed, queued_frames, rewrite_queue};
