// Files, folders and playlist files turned into tracks; the playlist replaced by them. Depends on
// the playlist, the player, the show state, the close request, the playlist formats, and the
// platform's file attributes and handles and folder search.
// Symbolic links to files are followed everywhere; a linked folder inside a folder is not
// (it could lead back to a folder above it), with a line saying so. Only paths are gathered here,
// from one pass over each folder's records: no track's file is opened, so a library of tens of
// thousands of files starts as soon as one file does. What the file system calls a regular file
// is taken as it is (one that will not play is said when its turn comes); anything else is opened,
// without waiting, to say what it is, and left out. Titles other than a playlist's own are read
// from the files when they are needed (track_title). Each playlist file is read once per opening,
// however many names lead to it.
#include "audio/music_paths.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <tuple>

#include "audio/player.h"
#include "audio/playlist.h"
#include "audio/playlist_formats.h"
#include "state/close_request.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/win32/win32.h"

namespace {

// The formats the sound layer plays, by file name extension.
const char* const playable_extensions[] = {"wav", "wave", "aif", "aiff", "aifc", "flac",
                                           "ogg", "oga", "opus", "mp3"};
// Playlists may name playlists; a chain longer than this is left out.
const int deepest_playlist_nesting = 8;
// A playlist file larger than this is not a playlist.
const std::size_t largest_playlist_bytes = 16 * 1024 * 1024;

// A file as the file system knows it, whatever path led to it: device and inode.
struct FileIdentity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    bool operator<(const FileIdentity& other) const {
        return std::tie(volume, index_high, index_low) < std::tie(other.volume, other.index_high, other.index_low);
    }
};

// One opening of names (a command line, a drop, an OpenUri): the tracks found so far, and the
// playlist files read for it, so that each is read once however often it is named.
struct Search {
    FoundTracks found;
    std::set<FileIdentity> playlists_read;  // every playlist file read in this opening
    std::set<FileIdentity> playlists_open;  // those whose entries are being read now
    std::set<FileIdentity> repeats_said;    // those whose naming again has been reported
    bool stopped = false;                   // the show was asked to close: nothing more is read
};

// Whether to stop reading names: the show has been asked to close meanwhile.
bool stopping(Search& search) {
    if (!search.stopped) search.stopped = close_requested();
    return search.stopped;
}

// One line on standard error about `name`, a name from outside, quoted safely.
void report_name(const std::string& name, const char* format, const char* detail = "") {
    report_problem(printable(name).c_str(), format, detail);
}

std::string lower_extension(const std::string& path) {
    const std::string name = name_part(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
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

const char* open_failure(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "a folder on its path is missing";
    case ERROR_ACCESS_DENIED: return "permission denied";
    default: return "it cannot be opened";
    }
}

// `name` (not a folder) opened for reading when it is a regular file; else INVALID_HANDLE_VALUE
// and one line naming it and saying why. Asked of the open file, never of the name again: a pipe,
// a device or a socket (a link to /dev/zero named .ogg, a FIFO among the downloads) would hold
// a reader for ever, and the name could be changed between a look and the open.
HANDLE open_regular_file(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        report_name(name, "cannot be opened (%s); left out", open_failure(GetLastError()));
        return INVALID_HANDLE_VALUE;
    }
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_DISK) return file;
    CloseHandle(file);
    report_name(name, "is %s, not a regular file; left out",
                type == FILE_TYPE_PIPE ? "a pipe or socket" : type == FILE_TYPE_CHAR ? "a device" : "a special file");
    return INVALID_HANDLE_VALUE;
}

bool is_regular_file(const std::string& name) {
    HANDLE file = open_regular_file(name);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Whether to take `name`, no folder, whose attributes the file system gave: a regular file is
// taken unopened; what is marked as something else is opened to say what, and left out.
bool is_taken_file(const std::string& name, DWORD attributes) {
    return !(attributes & FILE_ATTRIBUTE_DEVICE) || is_regular_file(name);
}

void add_track(FoundTracks& found, const std::string& path, const std::string& playlist_title) {
    found.paths.push_back(path);
    found.titles.push_back(playlist_title);
}

// The playable files under `folder` (with its closing "/"), relative to it; in `specials` those
// that are not regular files.
void walk_folder(Search& search_state, const std::string& folder, const std::string& relative,
                 std::vector<std::string>& files, std::set<std::string>& specials) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + relative + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (!relative.empty()) report_name(folder + relative, "cannot be read; left out");
        return;
    }
    do {
        const std::string name = entry.cFileName;
        // Hidden entries too: "." and "..", and the dot-files other systems leave beside music.
        if (name.empty() || name[0] == '.') continue;
        const DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                report_name(folder + relative + name, "a linked folder inside a folder is not followed");
            else
                walk_folder(search_state, folder, relative + name + "/", files, specials);
        } else if (is_playable(name)) {
            files.push_back(relative + name);
            if (attributes & FILE_ATTRIBUTE_DEVICE) specials.insert(files.back());
        }
    } while (!stopping(search_state) && FindNextFileA(search, &entry));
    FindClose(search);
}

// Playlist text in UTF-16 (a byte-order mark first, as Windows tools write it) as UTF-8; any
// other text as it is.
std::string as_utf8(const std::string& text) {
    const bool little = text.compare(0, 2, "\xFF\xFE") == 0, big = text.compare(0, 2, "\xFE\xFF") == 0;
    if (!little && !big) return text;
    std::basic_string<WCHAR> wide;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        const unsigned char first = static_cast<unsigned char>(text[i]), second = static_cast<unsigned char>(text[i + 1]);
        wide += WCHAR(little ? first | second << 8 : first << 8 | second);
    }
    if (wide.empty()) return "";
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The whole of an open playlist file, in a buffer of its size; false after a line saying why.
bool read_playlist_text(HANDLE file, const std::string& name, std::size_t size, std::string& text) {
    if (size > largest_playlist_bytes) {
        report_name(name, "is larger than a playlist can be (%s); left out", "16 MiB");
        return false;
    }
    text.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        DWORD read = 0;
        if (!ReadFile(file, text.data() + done, DWORD(size - done), &read, nullptr)) {
            report_name(name, "cannot be read; left out");
            return false;
        }
        if (read == 0) break;  // cut short while it was read
        done += read;
    }
    text.resize(done);
    return true;
}

void add_name(Search& search, const std::string& name, const std::string& playlist_title, int nesting);

void add_playlist_file(Search& search, const std::string& name, int nesting) {
    if (nesting >= deepest_playlist_nesting) {
        report_name(name, "playlists name each other more than %s deep; left out",
                    std::to_string(deepest_playlist_nesting).c_str());
        return;
    }
    HANDLE file = open_regular_file(name);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        CloseHandle(file);
        report_name(name, "cannot be read; left out");
        return;
    }
    const FileIdentity identity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    if (search.playlists_read.count(identity)) {
        CloseHandle(file);
        // Said once for each playlist, however often it comes round.
        if (search.repeats_said.insert(identity).second)
            report_name(name, search.playlists_open.count(identity)
                                  ? "names itself (or is named by a playlist it names); read once"
                                  : "is named more than once; its tracks are added once");
        return;
    }
    search.playlists_read.insert(identity);
    std::string text;
    const std::size_t size = std::size_t(std::uint64_t(information.nFileSizeHigh) << 32 | information.nFileSizeLow);
    const bool read = read_playlist_text(file, name, size, text);
    CloseHandle(file);
    if (!read) return;
    text = as_utf8(text);
    const ParsedPlaylist parsed = lower_extension(name) == "pls" ? parse_pls(text, folder_part(name))
                                                                : parse_m3u(text, folder_part(name));
    for (const std::string& problem : parsed.problems) report_name(name, "%s", printable(problem).c_str());
    const std::size_t before = search.found.paths.size();
    search.playlists_open.insert(identity);
    for (const PlaylistEntry& entry : parsed.entries) {
        if (stopping(search)) break;
        add_name(search, entry.path, entry.title, nesting + 1);
    }
    search.playlists_open.erase(identity);
    if (search.stopped) return;
    // Said of the playlist the user named; what its own playlists lacked is said line by line.
    if (search.found.paths.size() == before && nesting == 0) report_name(name, "names nothing playable");
}

void add_name(Search& search, const std::string& name, const std::string& playlist_title, int nesting) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        report_name(name, "no such file or folder; left out");
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        const std::string folder = name.back() == '/' ? name : name + "/";
        std::vector<std::string> files;
        std::set<std::string> specials;
        walk_folder(search, folder, "", files, specials);
        std::sort(files.begin(), files.end(), natural_less);
        bool any = false;
        for (const std::string& file : files) {
            if (stopping(search)) return;
            if (specials.count(file) && !is_regular_file(folder + file)) continue;
            add_track(search.found, folder + file, "");
            any = true;
        }
        if (!any) report_name(name, "holds nothing playable");
    } else if (is_playlist(name)) {
        add_playlist_file(search, name, nesting);
    } else if (is_playable(name)) {
        if (is_taken_file(name, attributes)) add_track(search.found, name, playlist_title);
    } else {
        report_name(name, "not a kind of file Tamvisk plays; left out");
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += names[i].empty() ? "\"\" (an empty name)" : printable(names[i]);
    }
    return list;
}

// The playlist's tracks and titles from `found`; titles it lacks are read when needed.
void take_found_tracks(FoundTracks& found) {
    playlist.title_unread.assign(found.titles.size(), false);
    for (std::size_t i = 0; i < found.titles.size(); ++i) playlist.title_unread[i] = found.titles[i].empty();
    playlist.paths = std::move(found.paths);
    playlist.titles = std::move(found.titles);
}

}  // namespace

FoundTracks find_tracks(const std::vector<std::string>& names) {
    Search search;
    for (const std::string& name : names) {
        if (stopping(search)) break;
        if (name.empty())
            report_problem("music", "an empty name (\"\") names no file; left out");
        else
            add_name(search, name, "", 0);
    }
    // A list of 100,000 tracks would otherwise keep up to a third more room than it uses.
    search.found.paths.shrink_to_fit();
    search.found.titles.shrink_to_fit();
    return std::move(search.found);
}

void read_playlist_from(const std::vector<std::string>& names) {
    FoundTracks found = find_tracks(names);
    playlist = Playlist{};
    take_found_tracks(found);
    if (playlist.paths.empty()) playlist.problem = "nothing playable";
}

Replacement replace_playlist(const std::vector<std::string>& names) {
    FoundTracks found = find_tracks(names);
    if (found.paths.empty()) {
        report_problem("music", "nothing playable in %s; the playlist stays as it was", joined(names).c_str());
        return Replacement::nothing_found;
    }
    int first = 0;
    const HSTREAM stream = player::open_first_playable(found.paths, first);
    if (stream == 0) {
        report_problem("music", "none of the tracks found in %s can be played; the playlist stays as it was",
                       joined(names).c_str());
        return Replacement::none_opens;
    }
    take_found_tracks(found);
    // Those before it did not open just now: passed over until the list comes round to them.
    playlist.refused.assign(playlist.paths.size(), false);
    std::fill(playlist.refused.begin(), playlist.refused.begin() + first, true);
    playlist.problem.clear();
    player::play_opened(stream, first);
    return Replacement::replaced;
}

std::string describe_empty_paths(const std::vector<std::string>& names) {
    return "Tamvisk has no music to play: nothing playable was found in " + joined(names) + ".";
}

std::string describe_unplayable_paths(const std::vector<std::string>& names) {
    return "Tamvisk has no music to play: none of the tracks found in " + joined(names) + " can be played.";
}
