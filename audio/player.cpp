// The player's operations, each a fixed sequence of audio-library calls over ShowState fields.
// Depends on the playlist, the show state and platform/sound. An empty playlist plays nothing:
// no path is looked up outside the list and the stream stays 0 (start-up reports the empty list).
// A track whose file cannot be opened is marked in `playlist.refused` and passed over, in the
// direction of travel, for the rest of the run: each bad file costs one failed open per run, never
// one per frame, and a list with no playable track leaves the stream at 0 without opening anything.
#include "audio/player.h"

#include <algorithm>
#include <cmath>

#include "state/show_state.h"
#include "audio/playlist.h"
#include "platform/sound/bass.h"

namespace {

int track_count() {
    return int(playlist.paths.size());
}

bool refused(int index) {
    return std::size_t(index) < playlist.refused.size() && playlist.refused[std::size_t(index)];
}

void refuse(int index) {
    if (playlist.refused.size() < playlist.paths.size()) playlist.refused.resize(playlist.paths.size());
    playlist.refused[std::size_t(index)] = true;
}

// The output ready and a stream made for the track at track_index (0 when it cannot be opened).
// Where it cannot, track_index moves on by `step` (+1 or -1, wrapping) to the next track not yet
// refused, each listed track tried at most once per call; when none opens, track_index stays
// where the caller put it.
void open_track_stepping(int step) {
    const int first = show.track_index;
    for (int tried = 0;; ++tried) {
        BASS_Init(-1, 44100, 0, show.main_window);
        BASS_Start();
        const int index = show.track_index;
        const bool listed = index >= 0 && index < track_count();
        show.stream = listed && !refused(index)
                          ? BASS_StreamCreateFile(FALSE, playlist.paths.at(index).c_str(), 0, 0, 0)
                          : 0;
        if (show.stream != 0 || !listed) return;
        if (!refused(index)) refuse(index);
        if (tried + 1 >= track_count()) {
            show.track_index = first;
            return;
        }
        show.track_index = (index + step + track_count()) % track_count();
    }
}

}  // namespace

namespace player {

void start_current_track() {
    open_track_stepping(+1);
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
}

void restart_current_track() {
    BASS_Stop();
    BASS_StreamFree(show.stream);
    start_current_track();
}

void play_previous() {
    BASS_Stop();
    BASS_StreamFree(show.stream);
    show.track_index -= 1;
    if (show.track_index < 0) show.track_index = track_count() > 0 ? track_count() - 1 : 0;
    open_track_stepping(-1);
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
    show.panel_hidden = false;
}

void play_next() {
    BASS_Stop();
    BASS_StreamFree(show.stream);
    show.track_index += 1;
    if (show.track_index >= track_count()) show.track_index = 0;
    start_current_track();
    show.panel_hidden = false;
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
    show.progress_percent = float(double(position) * 100.0 / double(length));
}

void sample_spectrum() {
    BASS_ChannelGetData(show.stream, show.spectrum, BASS_DATA_FFT2048);
}

void advance_at_track_end() {
    if (show.progress_percent >= 100.0) play_next();
}

void shut_down_player() {
    BASS_Stop();
    BASS_StreamFree(show.stream);
}

bool playing() {
    return BASS_ChannelIsActive(show.stream) == BASS_ACTIVE_PLAYING;
}

void change_volume(int steps) {
    const double volume_steps = std::round(double(BASS_GetVolume()) * 20.0) + steps;
    BASS_SetVolume(float(std::clamp(volume_steps, 0.0, 20.0) / 20.0));
}

bool play_only_file(const std::string& path) {
    BASS_Init(-1, 44100, 0, show.main_window);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    if (stream == 0) return false;
    BASS_Stop();
    BASS_StreamFree(show.stream);
    const std::size_t slash = path.find_last_of('/');
    playlist.paths = {path};
    playlist.titles = {slash == std::string::npos ? path : path.substr(slash + 1)};
    playlist.refused.clear();
    show.track_index = 0;
    show.stream = stream;
    show.stopped = false;
    BASS_Start();
    BASS_StreamPlay(show.stream, FALSE, BASS_SAMPLE_LOOP);
    show.panel_hidden = false;
    return true;
}

}  // namespace player
