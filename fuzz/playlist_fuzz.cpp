// libFuzzer target: the playlist readers fed each input, in a working folder of their own.
// - As music/music.cfg: both lists the same length, every path "music/" + a name, no field
//   holding "@" or a newline, and a reason whenever no track was read.
// - As music/list.m3u and music/list.pls at once, both named together: each may name itself or
//   the other (by name, through "./" or a folder, or as a file:// URI through /proc/self/cwd),
//   and each is read once, so the one real file there, music/a.wav, is found at most once for
//   each of the two files' lines; titles and paths the same length, every track a regular file.
//   Inputs whose entries could lead out of the working folder (a walk of / would never end in
//   time) are read as music.cfg only.
// Depends on audio/playlist.cpp, audio/music_paths.cpp and audio/playlist_formats.cpp, and on
// the program library for what they call.
#include "audio/music_paths.h"
#include "audio/playlist.h"
#include "fuzz/quiet_stderr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "playlist_fuzz: %s\n", what);
    std::abort();
}

std::string folder;

// Writes `size` bytes to `name` in the working folder.
void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    require(file != nullptr, "cannot write a file in the working folder");
    require(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
            "cannot write a file in the working folder");
}

void remove_files() {
    for (const char* name : {"music/music.cfg", "music/list.m3u", "music/list.pls", "music/a.wav"})
        unlink((folder + "/" + name).c_str());
    rmdir((folder + "/music").c_str());
    rmdir(folder.c_str());
}

// Whether the entries may name anything outside the working folder (a folder walk of / would
// take the run hours): an absolute path or URI not under /proc/self/cwd/, a "..", an escape in a
// URI. Looked at line by line, zero bytes dropped so that UTF-16 text is seen too.
bool may_leave_the_folder(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != 0) text += char(data[i]);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string value = text.substr(start, end - start);
        const std::size_t equals = value.find('=');
        if (equals != std::string::npos) value.erase(0, equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        bool uri = false;
        for (const char* scheme : {"file://localhost", "FILE://LOCALHOST", "file://", "FILE://"}) {
            if (value.rfind(scheme, 0) == 0) {
                value.erase(0, std::string(scheme).size());
                uri = true;
                break;
            }
        }
        if (value.find("..") != std::string::npos || (uri && value.find('%') != std::string::npos) ||
            (!value.empty() && value[0] == '/' && value.rfind("/proc/self/cwd/", 0) != 0) ||
            value.find("://") != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

bool has_forbidden(const std::string& field) {
    return field.find('@') != std::string::npos || field.find('\n') != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamvisk-playlist-fuzz-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a working folder");
    folder = pattern;
    require(mkdir((folder + "/music").c_str(), 0700) == 0, "cannot make the music folder");
    static const std::uint8_t not_really_audio[] = "RIFF";
    write_file("music/a.wav", not_really_audio, 4);
    std::atexit(remove_files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers look in the current folder; libFuzzer's own paths may be relative to the one
    // it was started in, so that is changed only around the reads.
    write_file("music/music.cfg", data, size);
    write_file("music/list.m3u", data, size);
    write_file("music/list.pls", data, size);

    playlist = Playlist{};
    // The readers' complaints about each malformed input are not what is checked here.
    int saved = quiet_stderr();
    int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(home >= 0 && chdir(folder.c_str()) == 0, "cannot enter the working folder");
    read_playlist();
    const bool read_lists = !may_leave_the_folder(data, size);
    const FoundTracks found = read_lists ? find_tracks({"music/list.m3u", "music/list.pls"}) : FoundTracks{};
    restore_stderr(saved);
    require(found.paths.size() == found.titles.size(), "found paths and titles differ in length");
    // Still in the working folder, where the tracks' relative paths (and /proc/self/cwd) lead.
    // Each entry of the two lists, read once each, adds the one real file at most once.
    struct stat real;
    require(stat("music/a.wav", &real) == 0, "music/a.wav is gone");
    std::size_t real_found = 0;
    for (const std::string& path : found.paths) {
        struct stat info;
        require(stat(path.c_str(), &info) == 0, "a track that is not there");
        require(S_ISREG(info.st_mode), "a track that is not a regular file");
        real_found += info.st_ino == real.st_ino && info.st_dev == real.st_dev;
    }
    const std::size_t lines = std::size_t(std::count(data, data + size, '\n') + std::count(data, data + size, '\r')) + 1;
    require(real_found <= 2 * lines, "a playlist was read more than once");
    require(fchdir(home) == 0 && close(home) == 0, "cannot go back to the starting folder");

    require(playlist.paths.size() == playlist.titles.size(), "paths and titles differ in length");
    for (std::size_t i = 0; i < playlist.paths.size(); ++i) {
        const std::string& path = playlist.paths[i];
        require(path.compare(0, 6, "music/") == 0, "a path does not start with music/");
        require(!has_forbidden(path.substr(6)), "a file name holds @ or a newline");
        const std::string& title = playlist.titles[i];
        require(!has_forbidden(title), "a title holds @ or a newline");
        // Whatever its bytes, a title reads as text: its UTF-8 form is valid UTF-8.
        const std::string utf8 = title_as_utf8(title);
        require(utf8.empty() == title.empty(), "a title lost its text in UTF-8");
        require(utf8.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                    static_cast<int>(utf8.size()), nullptr, 0) > 0,
                "a title's UTF-8 form is not valid UTF-8");
    }
    std::string message = describe_empty_playlist();
    require(playlist.paths.empty() == !message.empty(), "the empty-list message disagrees");
    require(!playlist.paths.empty() || !playlist.problem.empty(), "no reason given for an empty list");
    return 0;
}
