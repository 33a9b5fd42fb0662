// Files, folders and playlist files turned into tracks with titles; the playlist replaced by
// them. Depends on the playlist, the player, the show state, the playlist formats, and the
// platform's file attributes, folder search and tag reading.
// Symbolic links to files are followed everywhere; a linked folder inside a folder is not
// (it could lead back to a folder above it), with a line saying so.
#include "audio/music_paths.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "state/show_state.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "audio/playlist_formats.h"
#include "platform/report.h"
#include "platform/tags/tags.h"
#include "platform/win32/win32.h"

namespace {

// The formats the sound layer plays, by file name extension.
const char* const playable_extensions[] = {"wav", "wave", "aif", "aiff", "aifc", "flac",
                                           "ogg", "oga", "opus", "mp3"};
// Playlists may name playlists; a chain longer than this is taken to loop back on itself.
const int deepest_playlist_nesting = 8;
// A playlist file larger than this is not a playlist (and /dev/zero never ends).
const std::size_t largest_playlist_bytes = 16 * 1024 * 1024;

std::string lower_extension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool is_playable(const std::string& path) {
    const std::string extension = lower_extension(path);
    return std::find(std::begin(playable_extensions), std::end(playable_extensions), extension) !=
           std::end(playable_extensions);
}

bool is_playlist(const std::string& path) {
    const std::string extension = lower_extension(path);
    return extension == "m3u" || extension == "m3u8" || extension == "pls";
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// "Artist - Title" or the title from the tags, else the file's name without its extension.
std::string title_of(const std::string& path, const std::string& playlist_title) {
    if (!playlist_title.empty()) return playlist_title;
    const TrackTags tags = read_track_tags(path.c_str());
    if (!tags.title.empty()) return tags.artist.empty() ? tags.title : tags.artist + " - " + tags.title;
    std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

void add_track(FoundTracks& found, const std::string& path, const std::string& playlist_title) {
    found.paths.push_back(path);
    found.titles.push_back(title_of(path, playlist_title));
}

// The playable files under `folder` (with its closing "/"), relative to it.
void walk_folder(const std::string& folder, const std::string& relative, std::vector<std::string>& files) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + relative + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (!relative.empty()) report_problem((folder + relative).c_str(), "cannot be read; left out");
        return;
    }
    do {
        const std::string name = entry.cFileName;
        // Hidden entries too: "." and "..", and the dot-files other systems leave beside music.
        if (name.empty() || name[0] == '.') continue;
        const DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                report_problem((folder + relative + name).c_str(), "a linked folder inside a folder is not followed");
            else
                walk_folder(folder, relative + name + "/", files);
        } else if (is_playable(name)) {
            files.push_back(relative + name);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

void add_name(FoundTracks& found, const std::string& name, const std::string& playlist_title, int nesting);

void add_playlist_file(FoundTracks& found, const std::string& name, int nesting) {
    if (nesting >= deepest_playlist_nesting) {
        report_problem(name.c_str(), "playlists name each other more than %d deep; left out", deepest_playlist_nesting);
        return;
    }
    std::ifstream file(name, std::ios::binary);
    std::string text;
    if (file) {
        text.resize(largest_playlist_bytes + 1);
        file.read(text.data(), std::streamsize(text.size()));
        text.resize(std::size_t(file.gcount()));
    }
    if (!file && !file.eof()) {
        report_problem(name.c_str(), "cannot be read; left out");
        return;
    }
    if (text.size() > largest_playlist_bytes) {
        report_problem(name.c_str(), "is larger than a playlist can be (%zu MB); left out", largest_playlist_bytes >> 20);
        return;
    }
    const ParsedPlaylist parsed = lower_extension(name) == "pls" ? parse_pls(text, folder_of(name))
                                                                : parse_m3u(text, folder_of(name));
    for (const std::string& problem : parsed.problems) report_problem(name.c_str(), "%s", problem.c_str());
    const std::size_t before = found.paths.size();
    for (const PlaylistEntry& entry : parsed.entries) add_name(found, entry.path, entry.title, nesting + 1);
    // Said of the playlist the user named; what its own playlists lacked is said line by line.
    if (found.paths.size() == before && nesting == 0) report_problem(name.c_str(), "names nothing playable");
}

void add_name(FoundTracks& found, const std::string& name, const std::string& playlist_title, int nesting) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        report_problem(name.c_str(), "no such file or folder; left out");
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        const std::string folder = name.back() == '/' ? name : name + "/";
        std::vector<std::string> files;
        walk_folder(folder, "", files);
        std::sort(files.begin(), files.end(), natural_less);
        for (const std::string& file : files) add_track(found, folder + file, "");
        if (files.empty()) report_problem(name.c_str(), "holds nothing playable");
    } else if (is_playlist(name)) {
        add_playlist_file(found, name, nesting);
    } else if (is_playable(name)) {
        add_track(found, name, playlist_title);
    } else {
        report_problem(name.c_str(), "not a kind of file Tamvisk plays; left out");
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list;
}

}  // namespace

FoundTracks find_tracks(const std::vector<std::string>& names) {
    FoundTracks found;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        add_name(found, name, "", 0);
    }
    return found;
}

void read_playlist_from(const std::vector<std::string>& names) {
    FoundTracks found = find_tracks(names);
    playlist = Playlist{};
    playlist.paths = std::move(found.paths);
    playlist.titles = std::move(found.titles);
    if (playlist.paths.empty()) playlist.problem = "nothing playable";
}

bool replace_playlist(const std::vector<std::string>& names) {
    FoundTracks found = find_tracks(names);
    if (found.paths.empty()) {
        report_problem("music", "nothing playable in %s; the playlist stays as it was", joined(names).c_str());
        return false;
    }
    player::shut_down_player();
    playlist.paths = std::move(found.paths);
    playlist.titles = std::move(found.titles);
    playlist.refused.clear();
    playlist.problem.clear();
    show.track_index = 0;
    show.stopped = false;
    show.progress_percent = 0.0f;
    player::start_current_track();
    show.panel_hidden = false;
    return true;
}

std::string describe_empty_paths(const std::vector<std::string>& names) {
    return "Tamvisk has no music to play: nothing playable was found in " + joined(names) + ".";
}

std::string describe_unplayable_paths(const std::vector<std::string>& names) {
    return "Tamvisk has no music to play: none of the tracks found in " + joined(names) + " can be played.";
}
