// What the desktop is told about the music: the status, track, title, file, artists, album,
// art, length, position and volume its media controls show, and the display held on while music
// plays where it can be seen. Depends on the show state, the playlist and the platform (sound,
// desktop, tags, win32).
#pragma once

#include <string>

// Names the program to the desktop ("Tamvisk", its desktop entry, the activity "Playing music",
// the media role "music"). Called once, before the sound output opens.
void name_show_to_desktop();
// Tells the desktop what plays now, and holds or releases the display: held only while the
// music plays and the show's window is on screen and not minimised. Cheap when nothing changed;
// called once per frame, after the frame's sampling.
void publish_now_playing_state();
// Releases the display and leaves the desktop's media controls; at shutdown.
void stop_publishing_now_playing();
