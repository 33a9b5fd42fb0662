// Playlist files a user brings (.m3u, .m3u8, .pls) read from their text, and the order folders
// are played in. Depends on the C++ library and platform/paths.h: no file is opened here.
#pragma once

#include <string>
#include <vector>

#include "platform/paths.h"

struct PlaylistEntry {
    std::string path;   // a local path, made absolute or relative to the playlist's folder
    std::string title;  // the playlist's own title for it (#EXTINF, TitleN); "" when none
};

struct ParsedPlaylist {
    std::vector<PlaylistEntry> entries;  // in the playlist's order
    std::vector<std::string> problems;   // one per line left out: "line N: why"
};

// `folder` is the playlist's own folder with its closing separator ("" for the current folder);
// relative entries are resolved from it, absolute ones are as `rule` writes them (on Windows
// "C:\Music\x.mp3" too). "file://" URIs become local paths; other URLs are left out with a
// problem, as is a line that is not an entry.
ParsedPlaylist parse_m3u(const std::string& text, const std::string& folder, const PathRule& rule = system_paths);
ParsedPlaylist parse_pls(const std::string& text, const std::string& folder, const PathRule& rule = system_paths);

// Path order with numbers in natural order: "track 2" before "track 10", then byte order.
bool natural_less(const std::string& a, const std::string& b);
