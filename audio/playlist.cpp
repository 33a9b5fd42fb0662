// Reads "music/music.cfg" of the current folder, or else the one of the bundled music installed
// with the program (<prefix>/share/tamvisk/music/ beside <prefix>/bin/tamvisk on Linux, the
// folder music beside tamvisk.exe on Windows): a count, then that many entries of two
// "@"-terminated fields, a file name and a title. Newlines are dropped from fields wherever they
// fall; CR LF counts as one newline, as a text-mode stream on the
// program's home platform reads it. Titles keep their bytes; title_code_page says how they read
// (UTF-8 or Windows-1252), MultiByteToWideChar reads them. The titles of tracks a user named are
// read from their files when first needed. Depends on the C++ library, the platform's file,
// code-page and tag calls, platform/paths.h, and platform/report.h to say what is wrong with the
// file.
#include "audio/playlist.h"

#include "platform/win32/win32.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include "platform/paths.h"
#include "platform/report.h"
#include "platform/tags/tags.h"

Playlist playlist;

namespace {

const char* const local_folder = "music/";
const char* const playlist_file = "music.cfg";
std::string playlist_folder = local_folder;  // where music.cfg was read, with its closing "/"
std::string installed_folder;                // the installed bundled music's
std::string also_looked;                     // the installed music.cfg, when it was looked for in vain
// The marquee's lettering takes at most this many characters of a title (the outline font's
// text buffer); a longer title is kept whole but said, since the rest is never seen.
const std::size_t shown_title_characters = 255;

std::ifstream playlist_stream;

// One character as a text-mode stream delivers it: CR LF arrives as a single '\n'.
// Returns EOF at the end of the file.
int read_text_char() {
    int c = playlist_stream.get();
    if (c == '\r' && playlist_stream.peek() == '\n') c = playlist_stream.get();
    return c;
}

// The installed bundled music's folder (platform/paths.h says where it lies beside the
// program); "" when the program's own path is not known.
std::string installed_music_folder() {
    char program[4096];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return "";
    return installed_music_for(std::string(program, length));
}

bool exists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string read_field(char delimiter) {
    std::string field;
    for (;;) {
        int c = read_text_char();
        if (c == std::char_traits<char>::eof() || c == delimiter) return field;
        if (c != '\n') field += char(c);
    }
}

void read_playlist() {
    installed_folder = installed_music_folder();
    // Without a music.cfg here, the installed one; without either, the missing one here is said.
    const bool installed = !exists(std::string(local_folder) + playlist_file) &&
                           !installed_folder.empty() && exists(installed_folder + playlist_file);
    playlist_folder = installed ? installed_folder : local_folder;
    also_looked = !installed && !installed_folder.empty() && !exists(std::string(local_folder) + playlist_file)
                      ? installed_folder + playlist_file
                      : "";
    std::string name = playlist_folder + playlist_file;
    playlist.problem.clear();
    playlist_stream.open(name, std::ios::in | std::ios::binary);
    if (!playlist_stream.is_open()) {
        playlist.problem = std::string("could not be opened (") + std::strerror(errno) + ")";
        report_problem("playlist", "%s: cannot be opened: %s", name.c_str(), std::strerror(errno));
        return;
    }
    int count = 0;
    errno = 0;
    playlist_stream >> count;
    if (playlist_stream.bad()) {
        // Opened but not readable: a folder in the file's place, or an input error.
        const char* reason = errno != 0 ? std::strerror(errno) : "input error";
        playlist.problem = std::string("could not be read (") + reason + ")";
        report_problem("playlist", "%s: cannot be read: %s", name.c_str(), reason);
        playlist_stream.close();
        return;
    }
    // A count too large (or too small) for its integer has been read as the largest (smallest)
    // one, its digits taken: it then means what any count beyond the entries means, so the
    // complete entries play.
    if (playlist_stream.fail() && (count == INT_MAX || count == INT_MIN)) playlist_stream.clear();
    if (playlist_stream.fail()) {
        playlist.problem = "does not begin with a track count";
        report_problem("playlist", "%s: does not begin with a track count (a whole number)", name.c_str());
        playlist_stream.close();
        return;
    }
    // Entries are added only when complete, so both lists keep the same length; nothing is
    // reserved up front, so a huge count costs nothing until the entries are really there.
    for (int i = 0; i < count; ++i) {
        std::string path = playlist_folder + read_field('@');
        bool path_complete = !playlist_stream.eof();
        std::string title = read_field('@');
        if (!path_complete || playlist_stream.eof()) {
            report_problem("playlist",
                           "%s: the file ends before entry %d of %d is complete (a name and a "
                           "title, each closed by \"@\"); %d entries are used",
                           name.c_str(), i + 1, count, i);
            if (i == 0) playlist.problem = "ends before its first entry is complete";
            break;
        }
        const std::size_t characters = title_characters(title);
        if (characters > shown_title_characters)
            report_problem("playlist", "%s: the title of entry %d is %zu characters long; the "
                           "marquee shows its first %zu", name.c_str(), i + 1, characters,
                           shown_title_characters);
        playlist.paths.push_back(path);
        playlist.titles.push_back(title);
    }
    if (count <= 0) playlist.problem = "lists no tracks (its track count is " + std::to_string(count) + ")";
    playlist_stream.close();
}

const std::string& track_title(std::size_t index) {
    std::string& title = playlist.titles.at(index);
    if (index >= playlist.title_unread.size() || !playlist.title_unread[index]) return title;
    const std::string& path = playlist.paths.at(index);
    const TrackTags tags = read_track_tags(path.c_str());
    if (!tags.title.empty()) {
        title = tags.artist.empty() ? tags.title : tags.artist + " - " + tags.title;
    } else {
        title = name_part(path);
        const std::size_t dot = title.rfind('.');
        if (dot != std::string::npos && dot > 0) title.erase(dot);
    }
    playlist.title_unread[index] = false;
    return title;
}

UINT title_code_page(const std::string& title) {
    bool multi_byte = false;
    for (char c : title) multi_byte = multi_byte || static_cast<unsigned char>(c) >= 0x80;
    if (!multi_byte) return 1252;
    // Valid UTF-8 only: Windows-1252 text with accents almost never is, so it stays as written.
    const int length = static_cast<int>(title.size());
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title.data(), length, nullptr, 0) > 0
               ? CP_UTF8
               : 1252;
}

std::size_t title_characters(const std::string& title) {
    if (title_code_page(title) != CP_UTF8) return title.size();
    std::size_t characters = 0;
    for (char c : title) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // lead bytes
    return characters;
}

std::string title_as_utf8(const std::string& title) {
    const UINT code_page = title_code_page(title);
    if (code_page == CP_UTF8 || title.empty()) return title;
    const int length = static_cast<int>(title.size());
    std::basic_string<WCHAR> wide(title.size(), WCHAR(0));  // one code unit per Windows-1252 byte
    MultiByteToWideChar(code_page, 0, title.data(), length, wide.data(), length);
    std::string utf8(3 * title.size(), '\0');  // at most three bytes per code unit
    utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), length, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

std::string describe_empty_playlist() {
    if (!playlist.paths.empty()) return "";
    std::string reason = playlist.problem.empty() ? "was not read" : playlist.problem;
    const std::string elsewhere = also_looked.empty() ? "" : ", and there is no " + also_looked;
    return "Tamvisk has no music to play: " + playlist_folder + playlist_file + " " + reason +
           elsewhere + ".";
}

std::string describe_unplayable_playlist() {
    const std::string file = playlist_folder + playlist_file;
    const std::size_t count = playlist.paths.size();
    if (count == 1) return "Tamvisk has no music to play: the one track listed in " + file + " cannot be played.";
    return "Tamvisk has no music to play: none of the " + std::to_string(count) + " tracks listed in " +
           file + " can be played.";
}
