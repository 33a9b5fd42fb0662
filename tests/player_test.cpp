// The player over the real audio layer, through SDL's disk driver: track changes and their
// wraps, the transport commands, the end-of-track advance and what a 48 kHz track sounds like.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <sys/inotify.h>
#include <unistd.h>

#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "platform/sound/bass.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/wait_until.h"

namespace {

// Three short tones: WAV at 44.1 kHz, Ogg Vorbis at 48 kHz, MP3 at 44.1 kHz; each with a
// silent tail, so that a capture shows where each pass begins.
std::vector<std::string> make_tracks() {
    struct Track {
        const char* name;
        ToneFormat format;
        int rate;
        double hz;
    } tracks[] = {
        {"one.wav", ToneFormat::wav, 44100, 330.0},
        {"two.ogg", ToneFormat::ogg, 48000, 440.0},
        {"three.mp3", ToneFormat::mp3, 44100, 550.0},
    };
    std::vector<std::string> paths;
    for (const Track& t : tracks) {
        std::string path = scratch_folder() + "/" + t.name;
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(write_tone(path, t.format, t.rate, 1, t.hz, 0.5, 0.5, 0.2)) << path;
        }
        paths.push_back(path);
    }
    return paths;
}

class Player : public testing::Test {
protected:
    void SetUp() override {
        capture = capture_output_to_disk();
        tracks = make_tracks();
        use_playlist(tracks);
    }
    void TearDown() override { player::shut_down_player(); }

    void use_playlist(const std::vector<std::string>& paths) {
        player::shut_down_player();
        show = ShowState{};
        playlist = Playlist{};
        for (const std::string& path : paths) {
            playlist.paths.push_back(path);
            playlist.titles.push_back(std::filesystem::path(path).stem().string());
        }
        player::start_current_track();
    }

    // What the main loop does around one frame: the composer's end-of-track check (made only
    // once the position is positive), then the two samples.
    void frame() {
        if (show.progress_percent > 0) player::advance_at_track_end();
        player::sample_progress();
        player::sample_spectrum();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    bool wait_for_progress_above(float percent) {
        return wait_until([&] {
            player::sample_progress();
            return show.progress_percent > percent;
        });
    }

    std::string capture;
    std::vector<std::string> tracks;
};

TEST_F(Player, TrackChangesWrapBothWays) {
    ASSERT_NE(show.stream, 0u);
    EXPECT_EQ(show.track_index, 0);
    player::play_previous();
    EXPECT_EQ(show.track_index, 2);
    player::play_next();
    EXPECT_EQ(show.track_index, 0);
    player::play_next();
    player::play_next();
    EXPECT_EQ(show.track_index, 2);
    HSTREAM before = show.stream;
    player::play_next();
    EXPECT_EQ(show.track_index, 0);
    EXPECT_NE(show.stream, before);
    EXPECT_NE(show.stream, 0u);
    EXPECT_TRUE(wait_for_progress_above(0));
}

TEST_F(Player, OneTrackRestartsOnEitherChange) {
    use_playlist({tracks[1]});
    for (auto change : {player::play_next, player::play_previous}) {
        ASSERT_TRUE(wait_for_progress_above(20));
        HSTREAM before = show.stream;
        change();
        EXPECT_EQ(show.track_index, 0);
        EXPECT_NE(show.stream, before);
        player::sample_progress();
        EXPECT_LT(show.progress_percent, 20) << "started again from the beginning";
    }
}

TEST_F(Player, StopThenPlayRestartsTheTrack) {
    ASSERT_TRUE(wait_for_progress_above(30));
    player::stop();
    EXPECT_TRUE(show.stopped);
    player::resume();
    EXPECT_FALSE(show.stopped);
    EXPECT_EQ(show.track_index, 0);
    player::sample_progress();
    EXPECT_LT(show.progress_percent, 30) << "from the beginning";
    EXPECT_TRUE(wait_for_progress_above(0)) << "and playing";
}

TEST_F(Player, PauseThenPlayContinues) {
    ASSERT_TRUE(wait_for_progress_above(30));
    player::pause();
    player::sample_progress();
    float held = show.progress_percent;
    HSTREAM stream = show.stream;
    player::resume();
    EXPECT_EQ(show.stream, stream);
    EXPECT_FALSE(show.stopped);
    player::sample_progress();
    EXPECT_GE(show.progress_percent, held) << "continued where it paused";
    EXPECT_TRUE(wait_for_progress_above(held));
}

TEST_F(Player, StopThenNextKeepsStopped) {
    player::stop();
    player::play_next();
    EXPECT_EQ(show.track_index, 1);
    EXPECT_TRUE(show.stopped);
    ASSERT_TRUE(wait_for_progress_above(30)) << "the next track plays at once";
    HSTREAM stream = show.stream;
    player::resume();
    EXPECT_FALSE(show.stopped);
    EXPECT_EQ(show.track_index, 1);
    EXPECT_NE(show.stream, stream) << "that track starts again";
    player::sample_progress();
    EXPECT_LT(show.progress_percent, 30);
}

TEST_F(Player, TrackChangeBringsThePanelBackRestartDoesNot) {
    struct Command {
        const char* name;
        void (*run)();
        bool panel_back;
    } commands[] = {
        {"next", player::play_next, true},
        {"previous", player::play_previous, true},
        {"stop and play", [] { player::stop(); player::resume(); }, false},
        {"pause and play", [] { player::pause(); player::resume(); }, false},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        show.panel_hidden = true;
        c.run();
        EXPECT_EQ(show.panel_hidden, !c.panel_back);
    }
}

// Played to its end the track reports exactly 100 % and the next frame moves on; the last track
// wraps to the first. No pass end slips between two frames.
TEST_F(Player, EndOfTrackGivesExactly100AndTheNextTrack) {
    for (int expected_next : {1, 2, 0}) {
        SCOPED_TRACE(expected_next);
        int from = show.track_index;
        float highest_below_end = 0;
        ASSERT_TRUE(wait_until([&] {
            frame();
            if (show.track_index != from) return true;
            if (show.progress_percent < 100) {
                EXPECT_GE(show.progress_percent, highest_below_end) << "never runs backwards";
                highest_below_end = show.progress_percent;
            } else {
                EXPECT_EQ(show.progress_percent, 100.0f);
            }
            return false;
        }));
        EXPECT_EQ(show.track_index, expected_next);
        // The position rose on its way to the end; how far the last sample before the end got
        // depends on how often this process was scheduled, so only its rise is checked.
        EXPECT_GT(highest_below_end, 0.0f);
        EXPECT_FALSE(show.panel_hidden);
    }
}

// Halfway through a track the next one is opened and queued behind it, so that it follows the
// last frame with nothing between them; at the end the player takes it over instead of opening
// it again. A change by command lets a queued track go.
TEST_F(Player, NextTrackIsQueuedHalfwayAndTakesOverAtTheEnd) {
    ASSERT_TRUE(wait_until([&] { frame(); return show.next_stream != 0; }));
    EXPECT_GE(show.progress_percent, 50.0f);
    EXPECT_EQ(show.next_track_index, 1);
    const HSTREAM queued = show.next_stream;
    ASSERT_TRUE(wait_until([&] { frame(); return show.track_index == 1; }));
    EXPECT_EQ(show.stream, queued) << "the queued stream became the current one";
    EXPECT_EQ(show.next_stream, 0u);
    EXPECT_FALSE(show.panel_hidden);

    ASSERT_TRUE(wait_until([&] { frame(); return show.next_stream != 0; }));
    const HSTREAM dropped = show.next_stream;
    player::play_previous();
    EXPECT_EQ(show.track_index, 0);
    EXPECT_EQ(show.next_stream, 0u);
    EXPECT_EQ(BASS_StreamGetFilePosition(dropped, BASS_FILEPOS_END), 0xFFFFFFFFu) << "freed";
}

// A title still to be read from its file is read while its track waits in the queue, so the
// change to it reads nothing: here the file is gone by then, and the title is still its tags'.
TEST_F(Player, QueuedTracksTitleIsReadWhileItWaits) {
    const std::string tagged = scratch_folder() + "/queued-tagged.ogg";
    ASSERT_TRUE(write_tone(tagged, ToneFormat::ogg, 44100, 1, 440.0, 0.5, 0.5, 0.2));
    {
        TagLib::FileRef file(tagged.c_str());
        ASSERT_FALSE(file.isNull());
        file.tag()->setArtist("Queued Artist");
        file.tag()->setTitle("Queued");
        ASSERT_TRUE(file.save());
    }
    use_playlist({tracks[0], tagged});
    playlist.titles[1].clear();
    playlist.title_unread = {false, true};
    ASSERT_TRUE(wait_until([&] { frame(); return show.next_stream != 0; }));
    EXPECT_EQ(playlist.titles[1], "Queued Artist - Queued");
    const HSTREAM queued = show.next_stream;
    std::filesystem::remove(tagged);
    ASSERT_TRUE(wait_until([&] { frame(); return show.track_index == 1; }));
    EXPECT_EQ(show.stream, queued) << "the queued stream took over";
    EXPECT_EQ(track_title(1), "Queued Artist - Queued");
}

// An Ogg file cut short does not record its length: the audio layer guesses it from the file's
// size and grows the guess whenever the decoder comes near it, so the position it reports falls
// back while the track plays. The percentage the show follows must not: the intro's thresholds
// would be crossed twice. The fixture is mostly silence, so its few kilobytes hold many times the
// audio the guess allows for; the test runs until the reported position has really fallen.
TEST_F(Player, ProgressNeverFallsWhileATrackPlaysThoughTheGuessedLengthGrows) {
    std::string whole = scratch_folder() + "/tone_then_silence.ogg";
    ASSERT_TRUE(write_tone(whole, ToneFormat::ogg, 44100, 1, 440.0, 0.3, 0.5, 60.0));
    std::string cut = scratch_folder() + "/tone_then_silence_cut.ogg";
    {
        std::ifstream in(whole, std::ios::binary);
        std::string head(8000, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
    }
    testing::internal::CaptureStderr();
    use_playlist({cut});
    ASSERT_NE(show.stream, 0u);
    double last_reported = 0;
    float highest = 0;
    bool fell = false;
    EXPECT_TRUE(wait_until([&] {
        player::sample_progress();
        EXPECT_GE(show.progress_percent, highest) << "the show's percentage fell";
        highest = std::max(highest, show.progress_percent);
        const double reported = 100.0 * BASS_StreamGetFilePosition(show.stream, BASS_FILEPOS_CURRENT) /
                                BASS_StreamGetFilePosition(show.stream, BASS_FILEPOS_END);
        fell = reported < last_reported;
        last_reported = reported;
        return fell;
    })) << "the reported position never fell back, so nothing was shown";
    testing::internal::GetCapturedStderr();
    EXPECT_GT(highest, 0.0f);
    EXPECT_LT(highest, 100.0f);
    // A new track, and a stop that restarts this one, begin again from the start.
    for (auto restart : {player::play_next, +[] { player::stop(); player::resume(); }}) {
        ASSERT_TRUE(wait_for_progress_above(0));
        restart();
        player::sample_progress();
        EXPECT_LT(show.progress_percent, highest);
    }
}

// Tracks that cannot be opened are passed over in the direction of travel and said once on
// standard error: a file that turns up later at a refused name is not opened by the track
// changes, so skipping through a bad list costs one failed open per file, not one per change.
TEST_F(Player, UnopenableTracksArePassedOverInBothDirections) {
    std::string missing = scratch_folder() + "/missing.ogg";
    std::string folder = scratch_folder() + "/a_folder.ogg";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(missing);
    testing::internal::CaptureStderr();
    use_playlist({missing, tracks[0], folder, tracks[1]});
    struct Step {
        void (*change)();
        int index_after;
    } steps[] = {
        {nullptr, 1},                 // start-up: track 0 cannot be opened, track 1 plays
        {player::play_next, 3},       // past the folder
        {player::play_next, 1},       // wraps, past the missing file
        {player::play_previous, 3},   // backwards: past the missing file, wrapping to the last
        {player::play_previous, 1},   // backwards past the folder
    };
    for (const Step& step : steps) {
        if (step.change) step.change();
        EXPECT_EQ(show.track_index, step.index_after);
        EXPECT_NE(show.stream, 0u);
    }
    std::filesystem::copy_file(tracks[2], missing);  // the name now holds a good file
    player::play_previous();
    EXPECT_EQ(show.track_index, 3) << "a refused track is not opened again by a track change";
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find(missing), std::string::npos) << said;
    EXPECT_NE(said.find(folder), std::string::npos) << said;
    std::filesystem::remove(missing);
}

// Opens of one file, as the kernel tells them (inotify): how often the player tried a track.
// The kernel merges an event into an identical one not yet read, so read often.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK)), watch_(inotify_add_watch(fd_, path.c_str(), IN_OPEN)) {}
    ~OpenCounter() { close(fd_); }
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }
    int opens() {
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(fd_, events, sizeof events)) > 0;)
            for (char* at = events; at < events + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                if (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) ++opens_;
        return opens_;
    }

private:
    int fd_, watch_;
    int opens_ = 0;
};

// A refused track gets one new try each time the list, playing on by itself, comes round to it:
// a file that turns up later (a disk mounted late), or whose copy completes later, plays from
// then on. Until it does, each lap of the list tries it once, never once per frame.
TEST_F(Player, RefusedTrackIsTriedAgainWhenTheListComesRound) {
    struct Case {
        const char* name;
        const char* bytes_at_first;  // null: no file at first
    } cases[] = {
        {"turns up", nullptr},
        {"is copied in full", "the first bytes of a copy that is still going on"},
    };
    const int laps = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string late = scratch_folder() + "/late-" + std::to_string(&c - cases) + ".mp3";
        std::filesystem::remove(late);
        if (c.bytes_at_first) std::ofstream(late) << c.bytes_at_first;
        OpenCounter counter(late);
        ASSERT_TRUE(!c.bytes_at_first || counter.ok());
        testing::internal::CaptureStderr();
        use_playlist({late, tracks[0]});
        EXPECT_EQ(show.track_index, 1);
        const int opens_per_try = counter.opens();
        for (int lap = 0; lap < laps; ++lap) {
            const HSTREAM playing = show.stream;
            ASSERT_TRUE(wait_until([&] {
                frame();
                counter.opens();
                return show.stream != playing;
            })) << "lap " << lap;
            EXPECT_EQ(show.track_index, 1) << "lap " << lap;
        }
        EXPECT_EQ(counter.opens(), opens_per_try * (1 + laps)) << "one try per lap";
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(late), std::string::npos) << said;

        std::filesystem::copy_file(tracks[2], late, std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(wait_until([&] {
            frame();
            return show.track_index == 0;
        })) << "the complete file is played when the list comes round to it";
        EXPECT_NE(show.stream, 0u);
        player::play_next();
        player::play_previous();
        EXPECT_EQ(show.track_index, 0) << "once it has opened it is no longer passed over";
        EXPECT_NE(show.stream, 0u);
        player::shut_down_player();
        std::filesystem::remove(late);
    }
}

// With no track that opens, the stream stays 0 (it reads as 100 %, so the show would ask for the
// next track after every frame) and no file is opened again however often it asks.
TEST_F(Player, ListWithNothingPlayableOpensNothingAgain) {
    std::string missing = scratch_folder() + "/gone.mp3";
    std::string empty = scratch_folder() + "/empty.ogg";
    std::filesystem::remove(missing);
    { std::ofstream touch(empty); }
    testing::internal::CaptureStderr();
    use_playlist({missing, empty});
    EXPECT_EQ(show.stream, 0u);
    player::sample_progress();
    EXPECT_EQ(show.progress_percent, 100.0f);
    player::sample_spectrum();
    EXPECT_EQ(*std::max_element(show.spectrum, show.spectrum + 1024), 0.0f);
    std::filesystem::copy_file(tracks[0], missing);  // would open now, if it were tried
    for (int frame = 0; frame < 1000; ++frame) {
        player::advance_at_track_end();
        ASSERT_EQ(show.stream, 0u);
        ASSERT_TRUE(show.track_index == 0 || show.track_index == 1);
        player::sample_progress();
    }
    player::play_previous();
    player::resume();
    EXPECT_EQ(show.stream, 0u);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find(empty), std::string::npos) << said;
    std::filesystem::remove(missing);
}

// Resident memory of this process in KiB, as the kernel counts it.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Ten thousand track changes through the player on the real audio layer, both ways and by the
// end-of-track advance, with the output taking some of every hundredth track: afterwards the open
// files are as many as before, and neither the heap in use nor resident memory has grown by 1 MB
// (one stream left behind would hold its 256 KiB ring). The figures are printed for the record.
TEST_F(Player, TenThousandTrackChangesLeaveMemoryAndFilesFlat) {
    // A first thousand changes, with the output taking some of every hundredth track and the
    // spectrum taken, as below: the buffers, pools and code pages that live on are made here.
    for (int i = 0; i < 1000; ++i) {
        player::play_next();
        if (i % 100 == 0) {
            ASSERT_TRUE(wait_for_progress_above(0.0f));
        }
        player::sample_spectrum();
    }
    const int files_before = open_file_count();
    const std::string names_before = open_file_names();
    const std::size_t heap_before = heap_bytes_in_use();
    const long rss_before = resident_kib();

    testing::internal::CaptureStderr();
    for (int i = 0; i < 10000; ++i) {
        switch (i % 4) {
        case 0:
        case 1: player::play_next(); break;
        case 2: player::play_previous(); break;
        case 3:  // the end of the track playing, as sampled from it
            show.progress_percent = 100.0f;
            show.progress_stream = show.stream;
            player::advance_at_track_end();
            break;
        }
        ASSERT_NE(show.stream, 0u) << "change " << i;
        if (i % 100 == 0) {
            ASSERT_TRUE(wait_for_progress_above(0.0f)) << "change " << i;
        }
        player::sample_spectrum();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The decoder thread may still hold the last freed stream for a moment.
    EXPECT_TRUE(wait_until([&] { return open_file_count() <= files_before; }, 10.0));
    const int files_after = open_file_count();
    const std::size_t heap_after = heap_bytes_in_use();
    const long rss_after = resident_kib();
    std::printf("10000 track changes: open files %d -> %d; heap in use %zu -> %zu bytes; "
                "resident %ld -> %ld KiB\n", files_before, files_after, heap_before, heap_after,
                rss_before, rss_after);
    EXPECT_LE(files_after, files_before) << "open before:\n" << names_before << "open after:\n" << open_file_names();
    // The sanitizers keep freed memory aside, so both bounds hold only in the plain build.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(heap_after, heap_before + 1024 * 1024);
    EXPECT_LT(rss_after, rss_before + 1024) << "resident memory grew with the track changes";
#endif
}

// The 48 kHz track sounds at its own pitch and lasts as long as the file: 0.5 s of 440 Hz, and
// 0.7 s from the start of one pass to the next (the stream loops on; nothing advances here).
TEST_F(Player, ResampledTrackKeepsPitchAndDuration) {
    std::size_t start = captured_frames(capture);
    use_playlist({tracks[1]});
    int highest_bin = -1;
    ASSERT_TRUE(wait_until([&] {
        player::sample_progress();
        player::sample_spectrum();
        if (show.progress_percent > 30 && show.progress_percent < 60)
            highest_bin = int(std::max_element(show.spectrum, show.spectrum + 1024) - show.spectrum);
        return captured_frames(capture) > start + 3 * 44100;
    }));
    EXPECT_EQ(highest_bin, 20) << "440 Hz lies in bin 20 (" << 20 * 44100.0 / 2048 << " Hz)";

    std::vector<float> heard = read_capture(capture, start);
    std::vector<std::size_t> onsets;  // frames where the tone begins after a silence
    std::size_t quiet = 44100;
    for (std::size_t i = 0; i < heard.size() / 2; ++i) {
        if (std::fabs(heard[i * 2]) > 0.05f) {
            if (quiet > 4410) onsets.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    ASSERT_GE(onsets.size(), 3u);
    for (std::size_t i = 1; i + 1 < onsets.size(); ++i) {
        EXPECT_NEAR(double(onsets[i + 1] - onsets[i]) / 44100.0, 0.7, 0.001) << "pass " << i;
    }
    std::size_t middle = onsets[1] + 4410;
    EXPECT_NEAR(tone_frequency(heard, middle, 13230, 0), 440.0, 0.5);
    EXPECT_NEAR(tone_frequency(heard, middle, 13230, 1), 440.0, 0.5);
}

}  // namespace
