// The program at the desktop's edges where Win32 has no call of its own: the names the desktop
// shows for it, and what the desktop's media controls (panel widgets, media keys elsewhere,
// playerctl, phone remotes) are told about the music.
//
// Implemented in platform/desktop/media_server.cpp, over sd-bus (libsystemd): an MPRIS 2 server
// on the session bus, bus name "org.mpris.MediaPlayer2.<desktop entry>" (a second instance takes
// "....instance<pid>"), object /org/mpris/MediaPlayer2, served from PeekMessageA's pump without
// ever blocking. Commands from the desktop come back the Win32 way:
// - Play, Pause, PlayPause, Stop, Next, Previous: WM_APPCOMMAND posted to the window with
//   APPCOMMAND_MEDIA_PLAY, _PAUSE, _PLAY_PAUSE, _STOP, _NEXTTRACK, _PREVIOUSTRACK
//   (device FAPPCOMMAND_OEM; wParam the window);
// - Quit: WM_APPCOMMAND with APPCOMMAND_CLOSE;
// - OpenUri: a file:// URI naming a regular file is sent (SendMessageA) as WM_COPYDATA with
//   dwData OPEN_FILE_COPYDATA and the path, NUL included; the window procedure returns
//   OPEN_FILE_PLAYS when it plays it, else why not, which the D-Bus error reply says. Any other
//   URI is refused with one line and an error reply saying what is wrong with it;
// - Raise: the window is restored the way the task bar restores it (ShowWindow SW_RESTORE, once
//   more if the window procedure minimised it again) and given the focus;
// - Volume written by the desktop: DESKTOP_VOLUME_MESSAGE posted to the window, wParam the level
//   in millionths; the program sets its output's volume, and publishes it back.
// Approximations: CanSeek is false, so Seek and SetPosition do nothing, as MPRIS allows; there
// is no track list; Position is what the program last published (once per frame).
// Without a session bus, with the name refused, or with the bus gone mid-run: one line
// "tamvisk: desktop: ..." and the show goes on without it.
#pragma once

#include "platform/win32/win32.h"

// What the desktop names the program by. Call once, before the first publish_now_playing.
struct ApplicationNames {
    const char* display_name;   // the application's name in the mixer, media controls, inhibitors
    const char* desktop_entry;  // the desktop entry's name ("x" for x.desktop); also the bus name's end
    const char* activity;       // why the display is kept on, while SetThreadExecutionState holds it
};
void name_application(const ApplicationNames& names);

#define NOW_PLAYING_STOPPED 0
#define NOW_PLAYING_PAUSED 1
#define NOW_PLAYING_PLAYING 2

// What the desktop's media controls show. Strings are UTF-8 and copied; a character the bus
// refuses (a broken sequence, a surrogate, a noncharacter such as U+FFFE) reaches it as U+FFFD.
struct NowPlaying {
    HWND window;                    // where the desktop's commands go
    int status;                     // NOW_PLAYING_STOPPED, _PAUSED or _PLAYING
    int track;                      // the playlist entry, which names the track
    const char* title;              // the track's title
    const char* path;               // the track's file
    const char* artists;            // the track's artists as a multi-string (each ended by a NUL,
                                    // the list by one more); null or "" for none
    const char* album;              // the track's album; null or "" for none
    const void* art;                // a picture of the track (JPEG, PNG, GIF, BMP or WebP bytes),
    DWORD art_size;                 // or null. Read when the pointer, its size or the track
                                    // changes: the bytes must stay as they are while published
    long long length_microseconds;  // the track's length; -1 when the file does not say
    long long position_microseconds;  // where the listener is in the track
    double volume;                  // the output's volume, 0 to 1
};
// Tells the desktop; cheap when nothing changed. The first call connects to the session bus.
// Status, track, title, file, artists, album, art, length and volume changes are announced
// (PropertiesChanged). The art reaches the desktop as a file: a copy kept in the user's cache
// folder ($XDG_CACHE_HOME or ~/.cache, under tamvisk/; platform/desktop/art_cache.h), named
// "mpris:artUrl"; where it cannot be written there is no art, and one line says so.
void publish_now_playing(const NowPlaying& now);
// Leaves the session bus (the bus name goes with it) without waiting on the bus.
void close_media_server();
// Takes what waits on the session bus, without waiting itself. name_application and
// publish_now_playing hand it to win32's message pump, which calls it each time it looks for
// messages (platform/win32/pump_hooks.h).
void serve_media_server();

// Posted to the window when the desktop sets the volume; wParam: the level in millionths of full
// (0 to 1000000).
#define DESKTOP_VOLUME_MESSAGE (WM_APP + 1)
#define DESKTOP_VOLUME_FULL 1000000

// WM_COPYDATA's dwData when the bytes are the path of a file to play.
#define OPEN_FILE_COPYDATA 0x4F50454Eu
// The window procedure's answers to it. Anything but OPEN_FILE_PLAYS leaves what plays as it was.
#define OPEN_FILE_NOT_TAKEN 0         // not a file to open, or no window took it
#define OPEN_FILE_PLAYS 1             // it plays, in place of the playlist
#define OPEN_FILE_NOTHING_PLAYABLE 2  // it is no kind of file the program plays, or holds none
#define OPEN_FILE_NONE_OPENS 3        // it is, but no track in it opens as audio
#define OPEN_FILE_SHOW_ENDING 4       // the show is ending (its exit roll runs)
#define OPEN_FILE_INTRO_RUNNING 5     // the intro runs: new music waits for the main scene
