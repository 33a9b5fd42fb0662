// What the desktop is told about the music, read from the show state, the playlist and the
// sound layer each frame and handed to the platform's media server, which announces only what
// changed. The display is held through SetThreadExecutionState, as a Windows player holds it.
// A track's artists, album and picture come from its file's tags, read once when the track's
// file changes; a track without a picture of its own is shown by a still of the show, the
// painted landscape built into the program.
#include "audio/now_playing.h"

#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "platform/desktop/desktop.h"
#include "platform/sound/bass.h"
#include "platform/tags/tags.h"
#include "platform/win32/win32.h"

#include <vector>

namespace {

bool display_held = false;     // SetThreadExecutionState holds the display on
std::string stored_title;      // the title last converted, as stored
std::string converted_title;   // ... and as UTF-8

// The file whose tags describe the track now, and what they say.
struct TrackDescription {
    bool read = false;
    std::string path;
    std::string artists;  // a multi-string: each artist ended by a NUL, the list by one more
    std::string album;
    std::vector<unsigned char> picture;  // the file's own picture; empty for none
};
TrackDescription described;

// The show's still for a track without a picture: the background, the painted landscape (its
// id as in gfx/texture_loader.cpp's table). Built into the program, so valid for the whole run.
constexpr int show_still_picture_id = 206;

void describe(const std::string& path) {
    if (described.read && path == described.path) return;
    TrackDescription description;
    description.read = true;
    description.path = path;
    if (!path.empty()) {
        const TrackTags tags = read_track_tags(path.c_str());
        for (const std::string& artist : tags.artists) description.artists += artist + '\0';
        description.album = tags.album;
        description.picture = read_track_picture(path.c_str());
    }
    // Moved in whole: the new picture's bytes are allocated while the old ones still are, so the
    // media server, which tells pictures apart by their address, never sees a reused one.
    described = std::move(description);
}

void show_still(const void** bytes, DWORD* size) {
    static const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(show_still_picture_id), RT_RCDATA);
    *bytes = found ? LockResource(LoadResource(nullptr, found)) : nullptr;
    *size = found ? SizeofResource(nullptr, found) : 0;
}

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
    name_application({"Tamvisk", "tamvisk", "Playing music"});
    name_sound_output("Tamvisk", "Tamvisk", "music");
}

void publish_now_playing_state() {
    const std::size_t index = static_cast<std::size_t>(show.track_index);
    const bool listed = show.track_index >= 0 && index < playlist.paths.size();
    // The desktop asks for the title of what plays: read from its file now if it was not yet.
    const std::string& title = listed && index < playlist.titles.size() ? track_title(index) : stored_title;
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
    describe(now.path);
    now.artists = described.artists.c_str();
    now.album = described.album.c_str();
    if (described.picture.empty()) {
        show_still(&now.art, &now.art_size);
    } else {
        now.art = described.picture.data();
        now.art_size = static_cast<DWORD>(described.picture.size());
    }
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
