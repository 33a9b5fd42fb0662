// The playlist: the tracks named in "music/music.cfg" (or the installed music's), read at start-up
// into two parallel lists, or the tracks a user named (audio/music_paths.h), and how a title's
// bytes are read as text. Depends on the C++ library, platform/report.h and the platform's file,
// code-page and tag calls; does not check that the named files exist.
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <vector>

struct Playlist {
    std::vector<std::string> paths;   // "music/" (or the installed music's folder) + file name of
                                      // each entry, in file order; or the tracks a user named
    std::vector<std::string> titles;  // the title of each entry, its bytes as written (read them
                                      // with title_code_page); same length and order as paths
    std::vector<bool> title_unread;   // per track: true while its title is still to be taken from
                                      // its file (tags, else its name) by track_title; shorter
                                      // than paths when the rest have their titles
    std::string problem;              // why the file gave no track ("" when read as it is)
    std::vector<bool> refused;        // per track, filled by the player: true while its file could
                                      // not be opened at its last try; track changes pass it over
};

extern Playlist playlist;

// Fills `playlist` from "music/music.cfg", or where there is none from the music.cfg of the
// bundled music installed with the program. A missing or unreadable file, a count that is not a
// number and a file that ends before the count is complete each get one line on standard error
// ("tamvisk: playlist: music/music.cfg: ...");
// the entries read completely before that point are kept, and `problem` says why when none was.
void read_playlist();

// Reads from the playlist stream up to and including `delimiter`; returns what came before it,
// newlines dropped. Stops at the end of the file, leaving the stream at end-of-file.
std::string read_field(char delimiter);

// The title of the playlist's track at `index`. One still unread is read now from the file's
// tags ("Artist - Title", or the title), else made of the file's name without its extension,
// and kept: a folder of thousands of files starts playing at once, and each title is read when
// it is needed (the track about to play, the one queued after it, what the desktop shows).
// `index` must be in the list.
const std::string& track_title(std::size_t index);

// The code page a title's bytes are read in: CP_UTF8 when they are valid UTF-8 and hold a
// multi-byte sequence (as tags, desktop files and today's editors write), else 1252, the
// Windows-1252 page that playlists were written in before, read exactly as it always was.
// Plain ASCII reads the same either way and is reported as 1252.
UINT title_code_page(const std::string& title);

// The number of characters of the title read in its code page (a character beyond U+FFFF is one).
std::size_t title_characters(const std::string& title);

// The title as UTF-8, for whatever outside the show wants it (the desktop's player metadata).
std::string title_as_utf8(const std::string& title);

// Empty when the playlist holds a track; otherwise a sentence for the user saying that there is
// nothing to play and why "music/music.cfg" gave no track (from `playlist.problem`).
std::string describe_empty_playlist();

// A sentence for the user saying that none of the listed tracks can be played.
std::string describe_unplayable_playlist();
