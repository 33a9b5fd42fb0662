// libFuzzer target: the playlist reader fed each input as the file music/music.cfg, in a working
// folder of its own. Checks what every caller relies on: both lists the same length, every path
// "music/" + a name, no field holding "@" or a newline, and a reason whenever no track was read.
// Depends on audio/playlist.cpp and the C library; knows nothing of the player.
#include "audio/playlist.h"
#include "fuzz/quiet_stderr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

void remove_files() {
    unlink((folder + "/music/music.cfg").c_str());
    rmdir((folder + "/music").c_str());
    rmdir(folder.c_str());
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
    std::atexit(remove_files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader looks in the current folder; libFuzzer's own paths may be relative to the one
    // it was started in, so that is changed only around the read.
    std::FILE* file = std::fopen((folder + "/music/music.cfg").c_str(), "wb");
    require(file != nullptr, "cannot write music/music.cfg");
    require(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
            "cannot write music/music.cfg");

    playlist = Playlist{};
    // The reader's complaints about each malformed input are not what is checked here.
    int saved = quiet_stderr();
    int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(home >= 0 && chdir(folder.c_str()) == 0, "cannot enter the working folder");
    read_playlist();
    require(fchdir(home) == 0 && close(home) == 0, "cannot go back to the starting folder");
    restore_stderr(saved);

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
