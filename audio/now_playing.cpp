// What the desktop is told about the music, read from the show state, the playlist and the
// sound layer each frame and handed to the platform's media server, which announces only what
// changed. The display is held through SetThreadExecutionState, as a Windows player holds it.
#include "audio/now_playing.h"

#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "platform/desktop/desktop.h"
#include "platform/sound/bass.h"
#include "platform/win32/win32.h"

namespace {

bool display_held = false;     // SetThreadExecutionState holds the display on
std::string stored_title;      // the title last converted, as stored
std::string converted_title;   // ... and as UTF-8

// Bytes of the stream as microseconds; -1 where the sound layer has no answer.
long long microseconds(HSTREAM stream, QWORD bytes) {
    if (bytes == ~QWORD(0)) return -1;
    const double seconds = BASS_ChannelBytes2Seconds(stream, bytes);
    return seconds < 0 ? -1 : static_cast<long long>(seconds * 1e6 + 0.5);
}

int playback_status() {
    const DWORD activity = BASS_ChannelIsActive(show.stream);
    if (activity == BASS_ACTIVE_PLAYING) return NOW_PLAYING_PLAYING;
    // After V the next play command starts the track again: that is a stop, whatever followed.
    if (show.stopped || activity == BASS_ACTIVE_STOPPED) return NOW_PLAYING_STOPPED;
    return NOW_PLAYING_PAUSED;
}

void hold_display(bool hold) {
    if (hold == display_held) return;
    SetThreadExecutionState(hold ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
    display_held = hold;
}

}  // namespace


void name_show_to_desktop() {
    name_application({"Tamvisk", "tamvisk", "Playing music", "music"});
}

void publish_now_playing_state() {
    const std::size_t index = static_cast<std::size_t>(show.track_index);
    const bool listed = show.track_index >= 0 && index < playlist.paths.size();
    const std::string& title = listed && index < playlist.titles.size() ? playlist.titles[index] : stored_title;
    if (title != stored_title || converted_title.empty()) {
        stored_title = title;
        converted_title = title_as_utf8(title);
    }
    NowPlaying now = {};
    now.window = show.main_window;
    now.status = playback_status();
    now.track = show.track_index;
    now.title = converted_title.c_str();
    now.path = listed ? playlist.paths[index].c_str() : "";
    now.length_microseconds = microseconds(show.stream, BASS_ChannelGetLength(show.stream, BASS_POS_BYTE));
    now.position_microseconds = microseconds(show.stream, BASS_ChannelGetPosition(show.stream, BASS_POS_BYTE));
    if (now.position_microseconds < 0) now.position_microseconds = 0;
    now.volume = BASS_GetVolume();
    publish_now_playing(now);
    hold_display(now.status == NOW_PLAYING_PLAYING && IsWindowVisible(show.main_window) &&
                 !IsIconic(show.main_window));
}

void stop_publishing_now_playing() {
    hold_display(false);
    close_media_server();
}
