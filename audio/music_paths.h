// The music a user names: files, folders and playlist files (.m3u, .m3u8, .pls) given on the
// command line or dropped on the window, turned into the playlist's tracks and titles.
// Depends on the playlist, the player, the playlist formats and the platform's file and tag calls.
#pragma once

#include <string>
#include <vector>

struct FoundTracks {
    std::vector<std::string> paths;   // every track, in play order
    std::vector<std::string> titles;  // the title of each, as UTF-8; same length and order
};

// The tracks `names` hold, in the order given: a file as it is; a folder's playable files and
// those of its subfolders, by path with numbers in natural order; a playlist's entries. Titles
// come from the playlist (#EXTINF, TitleN), else the file's tags ("Artist - Title", or the
// title), else the file's name without its extension. A name that is missing or gives no track
// gets one line on standard error naming it; so does each playlist line left out.
FoundTracks find_tracks(const std::vector<std::string>& names);

// Fills `playlist` from the tracks `names` hold, in place of music/music.cfg.
void read_playlist_from(const std::vector<std::string>& names);

// Plays what `names` hold instead of the current playlist, from its first track at once, with
// the panel shown. When they hold nothing playable, nothing changes and standard error says so;
// returns whether the playlist was replaced.
bool replace_playlist(const std::vector<std::string>& names);

// Sentences for the no-music message box when `names` gave no track, or none that plays.
std::string describe_empty_paths(const std::vector<std::string>& names);
std::string describe_unplayable_paths(const std::vector<std::string>& names);
