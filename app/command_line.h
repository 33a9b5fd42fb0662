// The program's command line: tamvisk [--windowed | --fullscreen] [PATH ...], --help, --version,
// and tamvisk --render AUDIO OUT [--size WxH] [--fps N] [--force].
// Depends on the C++ library only; WinMain hands it __argc and __argv.
#pragma once

#include <string>
#include <vector>

enum class ScreenChoice {
    ask,         // the setup dialog asks
    windowed,    // --windowed: an 800 x 600 window, no dialog
    fullscreen,  // --fullscreen: full screen, no dialog
};

struct CommandLine {
    ScreenChoice screen = ScreenChoice::ask;
    std::vector<std::string> paths;  // files, folders and playlists to play, in the order given
    bool help = false;               // --help (or -h): the usage on standard output
    bool version = false;            // --version: the version on standard output
    bool render = false;             // --render: paths are AUDIO and OUT, a video is made
    int video_width = 800;           // --size WxH: the video's size (the renderer checks it)
    int video_height = 600;
    int video_fps = 60;              // --fps N: the video's frames a second
    bool force = false;              // --force: an existing OUT is replaced
    std::string error;               // why the line cannot be used ("" when it can)
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The usage text, ending in a newline.
extern const char* const usage_text;
// What --version prints: the version, the copyright and the licence, ending in a newline.
extern const char* const version_text;
