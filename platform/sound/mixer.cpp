// The mixer: see mixer.h. Every function here runs under the layer's lock, on the output's thread
// (mix, streams_ready, take_back) or the caller's (the rest).
#include "platform/sound/mixer.h"

#include <algorithm>

namespace {

// The level `s` is heading for. A freed stream lingers at full level while the output runs and
// no other stream has started since, for at most linger_frames. Within a change of track, the
// output runs and the streams play as they did when it began.
float target_level(const Mixer& m, const Stream& s) {
    const bool running = m.holding ? m.running_held : m.running;
    const std::uint64_t plays = m.holding ? m.plays_held : m.plays;
    if (!running || !s.playing || s.played_at > plays) return 0.0f;
    if (s.departed) return plays == s.departed_at_play && s.linger_left > 0 ? 1.0f : 0.0f;
    return 1.0f;
}

// The stream `before` names, if it is still in the table or fading out.
Stream* live_stream(Mixer& m, const MixedStream& before) {
    for (auto& [handle, stream] : m.streams)
        if (stream.get() == before.stream && stream->serial == before.serial) return stream.get();
    for (auto& stream : m.departing)
        if (stream.get() == before.stream && stream->serial == before.serial) return stream.get();
    return nullptr;
}

void mix_stream(Mixer& m, Stream& s, float* out, int frames, int done = 0);

// Adds the next frames of `s` into `out`, advancing its position by what was taken and moving
// its level towards its target by one ramp step a frame. A stream whose level has come down to
// 0 with nothing to rise to takes nothing: it halts where the fade ended. The spectrum's tap
// records the stream's own frames, unscaled. True when a pass ended or began in these frames.
bool mix_stream_frames(Mixer& m, Stream& s, float* out, int frames, int done) {
    const float target = target_level(m, s);
    const float step = 1.0f / ramp_frames;
    bool crossed = false;
    for (;;) {
        if (s.level == 0.0f && target == 0.0f) return crossed;
        // Checked before the end of the buffer: a pass that ended with the last frame of the
        // previous buffer is followed at once, before anyone can see it ended alone.
        if (s.mixed_in_pass == s.pass_frames && s.follower) {
            // The queued stream takes over at the first frame after this pass, at this one's
            // level: the two tracks meet as they were made, with nothing between them.
            std::shared_ptr<Stream> next = std::move(s.follower);
            next->playing = true;
            next->looping = s.follower_loops;
            next->level = s.level;
            s.playing = false;
            s.level = 0.0f;
            next->mixed_in = m.mixes - 1;  // passed over earlier in this mix, when it was silent
            mix_stream(m, *next, out, frames, done);
            return true;
        }
        if (done == frames) return crossed;
        if (s.mixed_in_pass == s.pass_frames) {
            if (!s.looping) {
                s.playing = false;  // the track's own end: its tail is the music, not faded
                s.level = 0.0f;
                return true;
            }
            s.mixed_in_pass = 0;
            crossed = true;
        }
        std::uint64_t left_in_pass = s.pass_frames - s.mixed_in_pass;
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
            s.tap[s.tap_next] = 0.5f * (frame[0] + frame[1]);
            s.tap_next = (s.tap_next + 1) % tap_frames;
        }
        take = i;
        s.tap_count = std::min<std::size_t>(s.tap_count + take, tap_frames);
        s.ring_start = (s.ring_start + take) % ring_frames;
        s.ring_count -= take;
        s.mixed_in_pass += take;
        if (s.departed && !m.holding) s.linger_left -= std::min<std::uint64_t>(s.linger_left, take);
        if (s.mixed_in_pass == s.pass_frames) {
            s.pass_end_pending = true;
            crossed = true;
        }
        done += int(take);
        if (take == 0) return crossed;
    }
}

// Mixes `s` (once a mix) and, where the output may give its mixes back, keeps how the stream
// stood before in the newest record.
void mix_stream(Mixer& m, Stream& s, float* out, int frames, int done) {
    if (s.mixed_in == m.mixes) return;  // already mixed into this buffer as a follower
    s.mixed_in = m.mixes;
    const std::size_t ring_start = s.ring_start;
    MixedStream before{&s, s.serial, s.generation, 0, s.mixed_in_pass, s.level, s.linger_left};
    const bool crossed = mix_stream_frames(m, s, out, frames, done);
    if (before.level > 0.0f || s.level > 0.0f) s.last_sounding_mix = m.mixes;
    if (!m.keep_mixes) return;
    MixRecord& record = m.mixes_kept[(m.mixes_kept_next + kept_mixes - 1) % kept_mixes];
    if (crossed || record.count == max_kept_streams) {
        record.undoable = false;
        return;
    }
    before.taken = (s.ring_start + ring_frames - ring_start) % ring_frames;
    if (before.taken == 0 && before.level == 0.0f && s.level == 0.0f) return;  // nothing to undo
    record.streams[record.count++] = before;
}

// What every gain and limit applies to, in one place, after the streams are summed. Streams
// crossing over may add up beyond full scale for a moment. The volume moves over a ramp like
// every other level change.
void finish_output(Mixer& m, float* out, int frames) {
    const float step = 1.0f / ramp_frames;
    for (int i = 0; i < frames; ++i) {
        if (m.applied_volume != m.volume)
            m.applied_volume = m.volume > m.applied_volume ? std::min(m.volume, m.applied_volume + step)
                                                           : std::max(m.volume, m.applied_volume - step);
        for (int c = 0; c < output_channels; ++c) {
            float& sample = out[i * output_channels + c];
            sample = std::clamp(sample * m.applied_volume, -1.0f, 1.0f);
        }
    }
}

}  // namespace

void mix(Mixer& m, float* out, int frames) {
    std::fill(out, out + std::size_t(frames) * output_channels, 0.0f);
    m.mixes++;
    if (m.keep_mixes) {
        MixRecord& record = m.mixes_kept[m.mixes_kept_next];
        record.frames = frames;
        record.applied_volume = m.applied_volume;
        record.undoable = true;
        record.count = 0;
        m.mixes_kept_next = (m.mixes_kept_next + 1) % kept_mixes;
        m.mixes_kept_count = std::min(m.mixes_kept_count + 1, kept_mixes);
    }
    for (auto& [handle, stream] : m.streams) mix_stream(m, *stream, out, frames);
    for (auto& stream : m.departing) mix_stream(m, *stream, out, frames);
    finish_output(m, out, frames);
    m.audible = false;
    for (auto& [handle, stream] : m.streams) m.audible |= stream->level > 0.0f;
    for (auto& stream : m.departing) m.audible |= stream->level > 0.0f;
}

bool streams_ready(const Mixer& m, int frames) {
    for (auto& [handle, stream] : m.streams) {
        const Stream& s = *stream;
        if (!s.playing || target_level(m, s) == 0.0f || s.ring_count >= std::size_t(frames)) continue;
        const std::uint64_t left = s.pass_frames - s.mixed_in_pass;
        if (s.ring_count < left) return false;  // the decoder is behind within the pass
        if (s.follower ? s.follower->ring_count < std::uint64_t(frames) - left : s.looping) return false;
    }
    return true;
}

// The frames of the undone mixes are still in the rings (kept_behind_frames).
int take_back(Mixer& m, int frames) {
    frames = std::min(frames, undo_frames);
    int undone = 0;
    while (m.mixes_kept_count > 0) {
        const std::size_t newest = (m.mixes_kept_next + kept_mixes - 1) % kept_mixes;
        const MixRecord& record = m.mixes_kept[newest];
        if (!record.undoable || undone + record.frames > frames) break;
        for (int i = record.count - 1; i >= 0; --i) {
            const MixedStream& before = record.streams[i];
            Stream* s = live_stream(m, before);
            if (!s || s->generation != before.generation) continue;  // freed and gone, or restarted
            s->ring_start = (s->ring_start + ring_frames - before.taken) % ring_frames;
            s->ring_count += before.taken;
            s->mixed_in_pass = before.mixed_in_pass;
            s->level = before.level;
            s->linger_left = before.linger_left;
            s->tap_next = (s->tap_next + tap_frames - before.taken) % tap_frames;
            s->tap_count -= std::min(s->tap_count, before.taken);
        }
        m.applied_volume = record.applied_volume;
        undone += record.frames;
        m.mixes_kept_next = newest;
        m.mixes_kept_count--;
    }
    return undone;
}

void keep_mixes(Mixer& m, bool keep) {
    m.keep_mixes = keep;
    m.mixes_kept_count = 0;
}

void hold_mix(Mixer& m) {
    if (m.holding) return;
    m.holding = true;
    m.running_held = m.running;
    m.plays_held = m.plays;
}

void release_mix(Mixer& m) {
    m.holding = false;
}

void play_stream(Mixer& m, Stream& s, bool loop) {
    if (s.started) {
        // Again from the start: what was decoded ahead belongs to the old position.
        s.generation++;
        s.ring_count = 0;
        s.mixed_in_pass = 0;
        s.pass_end_pending = false;
        s.level = 0.0f;
    }
    m.plays++;
    s.played_at = m.plays;
    s.started = true;
    s.playing = true;
    s.looping = loop;
    s.decoder_idle = false;
}

bool queue_after(const std::shared_ptr<Stream>& next, Stream& current, bool loop) {
    if (next.get() == &current || next->started) return false;
    next->started = true;
    current.follower = next;
    current.follower_loops = loop;
    return true;
}

std::shared_ptr<Stream> remove_stream(Mixer& m, std::uint32_t handle, bool* departing) {
    *departing = false;
    auto found = m.streams.find(handle);
    if (found == m.streams.end()) return nullptr;
    std::shared_ptr<Stream> removed = std::move(found->second);
    m.streams.erase(found);
    removed->follower = nullptr;
    for (auto& [other, stream] : m.streams)
        if (stream->follower == removed) stream->follower = nullptr;
    if (!still_in_output(m, *removed)) return removed;
    // Sounding now: it plays on until the next stream starts, then fades out as that one fades in.
    removed->departed = true;
    removed->departed_at_play = m.plays;
    removed->linger_left = linger_frames;
    m.departing.push_back(removed);
    *departing = true;
    return removed;
}

bool still_in_output(const Mixer& m, const Stream& s) {
    return s.level > 0.0f || (m.keep_mixes && s.last_sounding_mix != 0 && m.mixes - s.last_sounding_mix < kept_mixes);
}

void collect_faded(Mixer& m, std::vector<std::shared_ptr<Stream>>& gone) {
    auto faded = std::stable_partition(m.departing.begin(), m.departing.end(),
                                       [&](const auto& stream) { return still_in_output(m, *stream); });
    std::move(faded, m.departing.end(), std::back_inserter(gone));
    m.departing.erase(faded, m.departing.end());
}
