// The music a user names: files, folders and playlist files (.m3u, .m3u8, .pls) given on the
// command line or dropped on the window, turned into the playlist's tracks and titles.
// Depends on the playlist, the player, the playlist formats and the platform's file calls.
#pragma once

#include <string>
#include <vector>

struct FoundTracks {
    std::vector<std::string> paths;   // every track, in play order
    std::vector<std::string> titles;  // the playlist's own title of each, as UTF-8, "" for none
                                      // (track_title reads those from the files); same length
};

// The tracks `names` hold, in the order given: a file as it is; a folder's playable files and
// those of its subfolders, by path with numbers in natural order; a playlist's entries. Only
// paths and the playlists' own titles (#EXTINF, TitleN) are gathered, no track's file opened;
// the other titles come from the file's tags ("Artist - Title", or the title), else its name
// without the extension, when needed (track_title). A name that is missing or gives no track
// gets one line on standard error naming it; so does each playlist line left out.
FoundTracks find_tracks(const std::vector<std::string>& names);

// Fills `playlist` from the tracks `names` hold, in place of music/music.cfg.
void read_playlist_from(const std::vector<std::string>& names);

// What became of a replacement of the playlist.
enum class Replacement {
    replaced,       // the new tracks play, from the first that opens
    nothing_found,  // the names hold no track
    none_opens,     // they hold tracks, but none of them opens
};
// Plays what `names` hold instead of the current playlist, from its first track that opens, at
// once, with the panel shown. The new tracks are tried before anything changes: when none of
// them opens, the playlist and what plays stay as they were, and standard error says why.
Replacement replace_playlist(const std::vector<std::string>& names);

// Sentences for the no-music message box when `names` gave no track, or none that plays.
std::string describe_empty_paths(const std::vector<std::string>& names);
std::string describe_unplayable_paths(const std::vector<std::string>& names);
