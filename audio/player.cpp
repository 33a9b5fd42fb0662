// The player's operations, each a fixed sequence of audio-library calls over ShowState fields.
// Depends on the playlist, the show state and platform/sound. An empty playlist plays nothing:
// no path is looked up outside the list and the stream stays 0 (start-up reports the empty list).
// A track whose file cannot be opened is marked in `playlist.refused` and passed over, in the
// direction of travel, by the track changes. It gets one new try each time the list, playing on
// by itself, comes round to it: when a track that played ends and the advance reaches it. So a
// file that turns up later (a disk mounted late) is played from its next turn on, a bad file
// costs one failed open per lap of the list, never one per frame, and a list with no playable
// track, where nothing plays to an end, leaves the stream at 0 without opening anything again.
// A track's title is read from its file (track_title) once its sound has started, and the
// queued track's while the current one plays, so no change of track waits for a tag read.
#include "audio/player.h"

#include <algorithm>
#include <cmath>

#include "state/show_state.h"
#include "audio/playlist.h"
#include "state/close_request.h"
#include "platform/sound/bass.h"

namespace {

int track_count() {
    return int(playlist.paths.size());
}

bool refused(int index) {
    return std::size_t(index) < playlist.refused.size() && playlist.refused[std::size_t(index)];
}

void mark_refused(int index, bool refused) {
    if (playlist.refused.size() < playlist.paths.size()) playlist.refused.resize(playlist.paths.size());
    playlist.refused[std::size_t(index)] = refused;
}

// The output ready and a stream made for the track at track_index (0 when it cannot be opened).
// Where it cannot, track_index moves on by `step` (+1 or -1, wrapping) to the next track that may
// be tried, each listed track tried at most once per call; when none opens, track_index stays
// where the caller put it. Refused tracks are passed over unless `try_refused`; one that opens
// is refused no longer.
void open_track_stepping(int step, bool try_refused) {
    const int first = show.track_index;
    for (int tried = 0;; ++tried) {
        // A long list of tracks that do not open is not tried to its end once the show is
        // asked to close.
        if (tried > 0 && close_requested()) {
            show.track_index = first;
            return;
        }
        BASS_Init(-1, 44100, 0, show.main_window);
        BASS_Start();
        const int index = show.track_index;
        const bool listed = index >= 0 && index < track_count();
        show.stream = listed && (try_refused || !refused(index))
                          ? BASS_StreamCreateFile(FALSE, playlist.paths.at(index).c_str(), 0, 0, 0)
                          : 0;
        if (!listed) return;
        if (show.stream != 0) {
            if (refused(index)) mark_refused(index, false);
            return;
        }
        if (!refused(index)) mark_refused(index, true);
        if (tried + 1 >= track_count()) {
            show.track_index = first;
            return;
        }
        show.track_index = (index + step + track_count()) % track_count();
    }
}

// The title of the track at `index` read, if it was not yet, for the marquee and the desktop.
void read_title(int index) {
    if (index >= 0 && index < track_count()) track_title(std::size_t(index));
}

// Past this share of a track the next one is opened and queued behind it, so that it follows
// the last frame of this one with nothing between them.
constexpr double queue_next_at_percent = 50.0;

// The track after the current one, opened and queued to start the moment the current one ends.
// It is tried even when refused: the list, playing on by itself, has come round to it. One that
// does not open is marked refused and passed over at the end, so it costs one failed open.
void queue_next_track() {
    const int index = (show.track_index + 1) % track_count();
    show.next_track_index = index;
    show.next_stream = BASS_StreamCreateFile(FALSE, playlist.paths.at(index).c_str(), 0, 0, 0);
    mark_refused(index, show.next_stream == 0);
    if (show.next_stream != 0 && !queue_stream_after(show.next_stream, show.stream, BASS_SAMPLE_LOOP)) {
        BASS_StreamFree(show.next_stream);
        show.next_stream = 0;
    }
    read_title(index);
}

// The queued track has taken over from the current one: it becomes the current track.
void take_queued_track() {
    BASS_StreamFree(show.stream);
    show.stream = show.next_stream;
    show.track_index = show.next_track_index;
    show.next_stream = 0;
    show.next_track_index = -1;
    show.panel_hidden = false;
    // It took over only if the output was playing when the end came; otherwise it starts here.
    if (BASS_ChannelIsActive(show.stream) == BASS_ACTIVE_STOPPED)
        BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
}

// Every change of track by a command lets the queued one go.
void drop_queued_track() {
    BASS_StreamFree(show.next_stream);
    show.next_stream = 0;
    show.next_track_index = -1;
}

// play_next's steps; `try_refused` gives the refused tracks it reaches one new try.
void next_track(bool try_refused) {
    begin_track_change();
    drop_queued_track();
    BASS_Stop();
    BASS_StreamFree(show.stream);
    show.track_index += 1;
    if (show.track_index >= track_count()) show.track_index = 0;
    open_track_stepping(+1, try_refused);
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
    end_track_change();
    read_title(show.track_index);
    show.panel_hidden = false;
}

}  // namespace

namespace player {

void start_current_track() {
    open_track_stepping(+1, false);
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
    read_title(show.track_index);
}

void restart_current_track() {
    begin_track_change();
    drop_queued_track();
    BASS_Stop();
    BASS_StreamFree(show.stream);
    start_current_track();
    end_track_change();
}

void play_previous() {
    begin_track_change();
    drop_queued_track();
    BASS_Stop();
    BASS_StreamFree(show.stream);
    show.track_index -= 1;
    if (show.track_index < 0) show.track_index = track_count() > 0 ? track_count() - 1 : 0;
    open_track_stepping(-1, false);
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
    end_track_change();
    read_title(show.track_index);
    show.panel_hidden = false;
}

void play_next() {
    next_track(false);
}

void pause() {
    BASS_Pause();
}

void stop() {
    BASS_Stop();
    show.stopped = true;
}

void resume() {
    if (show.stopped) {
        restart_current_track();
        show.stopped = false;
    } else {
        BASS_Start();
    }
}

void sample_progress() {
    DWORD position = BASS_StreamGetFilePosition(show.stream, BASS_FILEPOS_CURRENT);
    DWORD length = BASS_StreamGetFilePosition(show.stream, BASS_FILEPOS_END);
    const float percent = float(double(position) * 100.0 / double(length));
    // The audio layer guesses the length of a file that does not record it and grows the guess
    // as it plays, which moves the position back. The show's thresholds must be crossed once, so
    // within one pass of one stream the percentage only rises; a new stream (a new track, or a
    // restart after stop) and the pass after a reported 100 % start from what the layer says.
    const bool same_pass = show.stream == show.progress_stream && show.progress_percent < 100.0f;
    if (!same_pass || !(percent < show.progress_percent)) show.progress_percent = percent;
    show.progress_stream = show.stream;
}

void sample_spectrum() {
    BASS_ChannelGetData(show.stream, show.spectrum, BASS_DATA_FFT2048);
}

void advance_at_track_end() {
    // Right after a change of track the percentage is still the old stream's: neither the end
    // nor the halfway mark of the new one has been seen yet.
    if (show.progress_stream != show.stream) return;
    // A stream of 0 reads as 100 % at once: that is no track ending, and no lap of the list.
    if (show.progress_percent >= 100.0) {
        if (show.next_stream != 0) {
            take_queued_track();
            return;
        }
        // The next track was tried halfway and did not open: this lap's try is spent.
        if (show.next_track_index >= 0 && refused(show.next_track_index)) show.track_index = show.next_track_index;
        next_track(show.stream != 0);
    } else if (show.progress_percent >= queue_next_at_percent && show.next_track_index < 0 &&
               show.stream != 0 && track_count() > 0) {
        queue_next_track();
    }
}

void shut_down_player() {
    drop_queued_track();
    BASS_Stop();
    BASS_StreamFree(show.stream);
}

bool playing() {
    return BASS_ChannelIsActive(show.stream) == BASS_ACTIVE_PLAYING;
}

HSTREAM open_first_playable(const std::vector<std::string>& paths, int& index) {
    BASS_Init(-1, 44100, 0, show.main_window);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, paths[i].c_str(), 0, 0, 0);
        if (stream == 0) continue;
        index = int(i);
        return stream;
    }
    return 0;
}

void play_opened(HSTREAM stream, int index) {
    begin_track_change();
    shut_down_player();
    show.stream = stream;
    show.track_index = index;
    show.stopped = false;
    BASS_Start();
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
    end_track_change();
    read_title(show.track_index);
    show.panel_hidden = false;
}

void set_volume(double level) {
    BASS_SetVolume(float(level));
}

void change_volume(int steps) {
    const double volume_steps = std::round(double(BASS_GetVolume()) * 20.0) + steps;
    BASS_SetVolume(float(std::clamp(volume_steps, 0.0, 20.0) / 20.0));
}


}  // namespace player
