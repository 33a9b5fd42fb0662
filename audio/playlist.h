// The playlist: the tracks named in "music/music.cfg" (or the installed music's), read at start-up
// into two parallel lists, or the tracks a user named (audio/music_paths.h). Depends on nothing
// but the C++ library and the platform's file calls; does not check that the named files exist.
#pragma once

#include <string>
#include <vector>

struct Playlist {
    std::vector<std::string> paths;   // "music/" (or the installed music's folder) + file name of
                                      // each entry, in file order; or the tracks a user named
    std::vector<std::string> titles;  // the title of each entry; same length and order as paths
    std::string problem;              // why the file gave no track ("" when read as it is)
    std::vector<bool> refused;        // per track, filled by the player: true once its file could
                                      // not be opened; it is passed over for the rest of the run
};

extern Playlist playlist;

// Fills `playlist` from "music/music.cfg", or where there is none from the music.cfg of the
// bundled music installed with the program. A missing or unreadable file, a count that is not a
// number and a file that ends before the count is complete each get one line on standard error;
// the entries read completely before that point are kept, and `problem` says why when none was.
void read_playlist();

// Reads from the playlist stream up to and including `delimiter`; returns what came before it,
// newlines dropped. Stops at the end of the file, leaving the stream at end-of-file.
std::string read_field(char delimiter);

// Empty when the playlist holds a track; otherwise a sentence for the user saying that there is
// nothing to play and why "music/music.cfg" gave no track (from `playlist.problem`).
std::string describe_empty_playlist();

// A sentence for the user saying that none of the listed tracks can be played.
std::string describe_unplayable_playlist();
