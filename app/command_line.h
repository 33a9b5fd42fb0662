// The program's command line: tamvisk [--windowed | --fullscreen] [PATH ...], --help, --version,
// and tamvisk --render AUDIO OUT [--size WxH] [--fps N] [--crf N] [--from TIME] [--to TIME]
// [--title TEXT] [--exit-roll] [--concat] [--force].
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
    bool render = false;             // --render: paths are AUDIO (a track, folder or playlist)
                                     // and OUT, a video is made (a folder of them for several)
    int video_width = 800;           // --size WxH: the video's size (the renderer checks it)
    int video_height = 600;
    int video_fps = 60;              // --fps N: the video's frames a second
    int video_quality = 20;          // --crf N: H.264's constant rate factor, 0 (best) to 51
    double from_seconds = -1;        // --from TIME: where in the track the video starts (-1: at
    double to_seconds = -1;          // its start); --to TIME: where it ends (-1: at its end)
    std::string title;               // --title TEXT: the marquee's title, in place of the track's
    bool title_given = false;
    bool exit_roll = false;          // --exit-roll: the exit roll follows the end of the music
    bool concat = false;             // --concat: several tracks make one video, one after another
    bool force = false;              // --force: an existing OUT is replaced
    std::string error;               // why the line cannot be used ("" when it can)
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The usage text, ending in a newline.
extern const char* const usage_text;
// What --version prints: the version, the copyright and the licence, ending in a newline.
extern const char* const version_text;
