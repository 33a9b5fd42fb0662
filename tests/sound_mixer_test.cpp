// The sound layer's mixer on its own: frames are put in a stream's ring by hand, mixed, and read
// back. No output device, no file, no thread.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/sound/mixer.h"

namespace {

// A frame no other frame of the test equals: left rises with its index, right is its negative.
float left_of(std::size_t frame) {
    return 0.25f + float(frame % 4000) / 16000.0f;
}

// A stream of `pass` frames, all of them decoded into its ring, each frame told apart by
// left_of(its index + `offset`).
std::shared_ptr<Stream> decoded_stream(std::uint64_t pass, std::size_t offset = 0) {
    static std::uint64_t serial = 0;
    auto s = std::make_shared<Stream>();
    s->serial = ++serial;
    s->pass_frames = pass;
    s->ring_count = std::size_t(pass);
    for (std::size_t i = 0; i < pass; ++i) {
        s->ring[i * 2] = left_of(i + offset);
        s->ring[i * 2 + 1] = -left_of(i + offset);
    }
    return s;
}

std::vector<float> mix_frames(Mixer& m, int frames) {
    std::vector<float> out(std::size_t(frames) * output_channels);
    mix(m, out.data(), frames);
    return out;
}

// Mixes `total` frames in pieces of `piece` frames.
std::vector<float> mix_in_pieces(Mixer& m, int total, int piece) {
    std::vector<float> all;
    for (int done = 0; done < total; done += piece) {
        std::vector<float> out = mix_frames(m, std::min(piece, total - done));
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

// A mixer with `s` in its table under handle 1, running and playing it (not looping).
Mixer playing(const std::shared_ptr<Stream>& s) {
    Mixer m;
    m.streams[1] = s;
    m.running = true;
    play_stream(m, *s, false);
    return m;
}

TEST(SoundMixer, StartFadesInOverTheRampThenPlaysTheFramesAsTheyAre) {
    auto s = decoded_stream(2000);
    Mixer m = playing(s);
    std::vector<float> out = mix_frames(m, 1000);
    for (int i = 0; i < 1000; ++i) {
        const float level = std::min(1.0f, float(i + 1) / ramp_frames);
        ASSERT_NEAR(out[i * 2], left_of(i) * level, 1e-5f) << "frame " << i;
        ASSERT_NEAR(out[i * 2 + 1], -left_of(i) * level, 1e-5f) << "frame " << i;
    }
    EXPECT_EQ(s->mixed_in_pass, 1000u);
    EXPECT_EQ(s->ring_count, 1000u);
}

TEST(SoundMixer, HaltFadesOutAndTheStreamWaitsWhereTheFadeEnded) {
    auto s = decoded_stream(4000);
    Mixer m = playing(s);
    mix_frames(m, 500);
    m.running = false;
    std::vector<float> out = mix_frames(m, 1000);
    for (int i = 0; i < ramp_frames; ++i) {
        const float level = 1.0f - float(i + 1) / ramp_frames;
        ASSERT_NEAR(out[i * 2], left_of(500 + i) * level, 1e-5f) << "frame " << i;
    }
    // The steps of the ramp add up to a whole in floats only within a frame.
    for (int i = ramp_frames + 1; i < 1000; ++i) ASSERT_EQ(out[i * 2], 0.0f) << "frame " << i;
    const std::uint64_t halted_at = s->mixed_in_pass;
    EXPECT_GE(halted_at, 500u + ramp_frames);
    EXPECT_LE(halted_at, 500u + ramp_frames + 1);
    EXPECT_FALSE(m.audible);
    // Running again it fades in from the frame the fade ended on.
    m.running = true;
    out = mix_frames(m, 10);
    EXPECT_NEAR(out[0], left_of(halted_at) / ramp_frames, 1e-5f);
}

TEST(SoundMixer, QueuedStreamTakesOverAtTheFrameAfterTheLastOne) {
    // The pass ends inside a buffer, at its last frame, and at its first.
    for (int pass : {1500, 1024, 1025}) {
        SCOPED_TRACE("pass of " + std::to_string(pass) + " frames, buffers of 512");
        auto first = decoded_stream(std::uint64_t(pass));
        auto next = decoded_stream(3000, std::size_t(pass));
        Mixer m = playing(first);
        m.streams[2] = next;
        ASSERT_TRUE(queue_after(next, *first, true));
        std::vector<float> out = mix_in_pieces(m, 3072, 512);
        // Past the fade-in, the two are one continuous run of frames.
        for (int i = ramp_frames; i < 3072; ++i) ASSERT_NEAR(out[i * 2], left_of(i), 1e-5f) << "frame " << i;
        EXPECT_FALSE(first->playing);
        EXPECT_TRUE(next->playing);
        EXPECT_TRUE(next->looping);
        EXPECT_EQ(next->mixed_in_pass, std::uint64_t(3072 - pass));
    }
}

TEST(SoundMixer, QueueingRefusesTheSameStreamOrOneAlreadyStarted) {
    auto a = decoded_stream(100);
    auto b = decoded_stream(100);
    Mixer m = playing(a);
    EXPECT_FALSE(queue_after(a, *a, false));
    EXPECT_TRUE(queue_after(b, *a, false));
    EXPECT_FALSE(queue_after(b, *a, false));  // queued already
}

TEST(SoundMixer, MixesTakenBackComeOutAgainWithTheChangeInThem) {
    struct Case {
        const char* name;
        float volume_after;  // the change made after the take-back
        int pieces_back;
    };
    const Case cases[] = {
        {"nothing changed: the same frames again", 1.0f, 5},
        {"volume halved: the retaken frames ramp down", 0.5f, 5},
        {"take back more than may be: only undo_frames' worth", 1.0f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto straight_stream = decoded_stream(20000);
        Mixer straight = playing(straight_stream);
        std::vector<float> expected = mix_in_pieces(straight, 441 * 30, 441);

        auto s = decoded_stream(20000);
        Mixer m = playing(s);
        keep_mixes(m, true);
        std::vector<float> first = mix_in_pieces(m, 441 * 30, 441);
        const int undone = take_back(m, 441 * c.pieces_back);
        const int expected_undone = std::min(441 * c.pieces_back, (undo_frames / 441) * 441);
        EXPECT_EQ(undone, expected_undone);
        const int from = 441 * 30 - undone;
        EXPECT_EQ(s->mixed_in_pass, std::uint64_t(from));
        m.volume = c.volume_after;
        std::vector<float> again = mix_in_pieces(m, undone, 441);
        for (int i = 0; i < undone; ++i) {
            const float level = std::max(c.volume_after, 1.0f - float(i + 1) / ramp_frames);
            ASSERT_NEAR(again[i * 2], expected[(from + i) * 2] * level, 1e-5f) << "frame " << from + i;
        }
    }
}

TEST(SoundMixer, NothingIsTakenBackOverAPassEnd) {
    auto first = decoded_stream(441 * 3 + 100);
    auto next = decoded_stream(5000);
    Mixer m = playing(first);
    m.streams[2] = next;
    queue_after(next, *first, false);
    keep_mixes(m, true);
    mix_in_pieces(m, 441 * 6, 441);
    // The fourth piece holds the change of stream: only the two after it come back.
    EXPECT_EQ(take_back(m, 441 * 6), 441 * 2);
    EXPECT_TRUE(next->playing);
}

TEST(SoundMixer, FreedStreamLingersUntilTheNextPlaysThenTheTwoCrossOver) {
    auto old_track = decoded_stream(20000);
    Mixer m = playing(old_track);
    mix_frames(m, 1000);
    bool departing = false;
    std::shared_ptr<Stream> removed = remove_stream(m, 1, &departing);
    ASSERT_EQ(removed, old_track);
    EXPECT_TRUE(departing);
    EXPECT_EQ(m.streams.count(1), 0u);
    // Still playing at full level while no other stream has started.
    std::vector<float> out = mix_frames(m, 500);
    EXPECT_NEAR(out[499 * 2], left_of(1499), 1e-5f);
    auto new_track = decoded_stream(20000);
    m.streams[2] = new_track;
    play_stream(m, *new_track, false);
    out = mix_frames(m, 500);
    for (int i = 0; i < 500; ++i) {
        const float in = std::min(1.0f, float(i + 1) / ramp_frames);
        ASSERT_NEAR(out[i * 2], left_of(1500 + i) * (1.0f - in) + left_of(i) * in, 1e-5f) << "frame " << i;
    }
    std::vector<std::shared_ptr<Stream>> gone;
    collect_faded(m, gone);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0], old_track);
    EXPECT_TRUE(m.departing.empty());
}

TEST(SoundMixer, ChangeOfTrackIsHeardWholeWhenItEnds) {
    struct Case {
        const char* name;
        int held_frames;  // mixed between the change's first call and its end
        int pieces_back;  // then taken back, as a sound server's stream does, and mixed again
    };
    const Case cases[] = {
        {"a quick change", 441 * 2, 0},
        {"a caller kept waiting past the linger", 441 * 40, 0},
        {"the held mixes taken back: the change is heard from there", 441 * 20, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto old_track = decoded_stream(40000);
        Mixer m = playing(old_track);
        keep_mixes(m, true);
        mix_in_pieces(m, 441 * 4, 441);
        // The player's change: stop, free, start, a new stream played.
        hold_mix(m);
        m.running = false;
        bool departing = false;
        remove_stream(m, 1, &departing);
        ASSERT_TRUE(departing);
        m.running = true;
        auto new_track = decoded_stream(20000, 20000);
        m.streams[2] = new_track;
        play_stream(m, *new_track, true);
        std::vector<float> held = mix_in_pieces(m, c.held_frames, 441);
        for (int i = 0; i < c.held_frames; ++i)
            ASSERT_NEAR(held[i * 2], left_of(441 * 4 + i), 1e-5f) << "held frame " << i;
        EXPECT_EQ(new_track->mixed_in_pass, 0u);

        release_mix(m);
        const int undone = take_back(m, 441 * c.pieces_back);
        ASSERT_EQ(undone, 441 * c.pieces_back);
        const int from = 441 * 4 + c.held_frames - undone;  // where the old track stands now
        std::vector<float> out = mix_in_pieces(m, 441 * 2, 441);
        for (int i = 0; i < 441 * 2; ++i) {
            const float in = std::min(1.0f, float(i + 1) / ramp_frames);
            ASSERT_NEAR(out[i * 2], left_of(from + i) * (1.0f - in) + left_of(20000 + i) * in, 1e-5f)
                << "frame " << i << " after the change";
        }
    }
}

TEST(SoundMixer, FreedStreamThatIsSilentGoesAtOnceAndUnknownHandlesAreRefused) {
    auto s = decoded_stream(1000);
    Mixer m;
    m.streams[7] = s;
    bool departing = true;
    EXPECT_EQ(remove_stream(m, 7, &departing), s);
    EXPECT_FALSE(departing);
    EXPECT_EQ(remove_stream(m, 7, &departing), nullptr);
    EXPECT_TRUE(m.departing.empty());
}

TEST(SoundMixer, LoudMixesAreLimitedToFullScale) {
    Mixer m;
    m.running = true;
    for (std::uint32_t handle : {1u, 2u, 3u, 4u}) {
        auto s = decoded_stream(2000);
        m.streams[handle] = s;
        play_stream(m, *s, false);
    }
    std::vector<float> out = mix_frames(m, 1000);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::fabs(out[i]), 1.0f) << "sample " << i;
    EXPECT_EQ(out[999 * 2], 1.0f);
}

TEST(SoundMixer, ReadyOnlyWhenEverySoundingStreamHasItsFramesDecoded) {
    auto s = decoded_stream(10000);
    s->ring_count = 300;  // the decoder is behind
    Mixer m = playing(s);
    EXPECT_FALSE(streams_ready(m, 441));
    EXPECT_TRUE(streams_ready(m, 300));
    m.running = false;  // halted: nothing needs frames
    EXPECT_TRUE(streams_ready(m, 441));
}

}  // namespace
