// The command line read as the usage says: options first or among the paths, "--" ending them.
// Depends on the C++ library, and the report's quoting for what is echoed back.
#include "app/command_line.h"

#include "platform/report.h"

#include <cstdio>
#include <cstring>

namespace {

// The value of an option that takes one: the next argument. Null (and the error said) when
// there is none.
const char* option_value(int argc, const char* const* argv, int& i, CommandLine& line) {
    if (i + 1 < argc) return argv[++i];
    if (line.error.empty()) line.error = std::string(argv[i]) + " needs a value";
    return nullptr;
}

// A whole positive number and nothing else.
bool read_count(const char* text, int& value) {
    int used = 0;
    return std::sscanf(text, "%9d%n", &value, &used) == 1 && text[used] == '\0' && value > 0 && text[0] != '+';
}

}  // namespace

const char* const usage_text =
    "Usage: tamvisk [--windowed | --fullscreen] [PATH ...]\n"
    "       tamvisk --render AUDIO OUT.mp4 [--size WxH] [--fps N] [--force]\n"
    "Plays music behind an animated painted scene, or makes a video of the scene for a track.\n"
    "\n"
    "Each PATH is a sound file (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3), a folder (its sound files\n"
    "and those of its subfolders, by name with numbers in natural order) or a playlist (.m3u,\n"
    ".m3u8, .pls); together they make the playlist. Without a PATH: music/music.cfg of the\n"
    "current folder, else the music installed with the program.\n"
    "\n"
    "  --windowed     play in an 800 x 600 window, without asking first\n"
    "  --fullscreen   play full screen, without asking first\n"
    "  --render       make OUT.mp4, a video of the show for the track AUDIO, with its sound;\n"
    "                 no window is shown and nothing is played\n"
    "  --size WxH     the video's size (800x600 unless told; the picture keeps its shape)\n"
    "  --fps N        the video's frames a second (60 unless told); the show moves a step a frame\n"
    "  --force        replace OUT if it exists\n"
    "  --help         show this help and end\n"
    "  --version      show the version and the licence, and end\n"
    "  --             what follows is a PATH, even when it begins with \"-\"\n"
    "\n"
    "Files and folders dropped on the show's window replace the playlist.\n";

const char* const version_text =
    "tamvisk " TAMVISK_VERSION "\n"
    "Copyright (C) 2026 The Tamvisk developers\n"
    "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (options_ended || argument[0] != '-' || argument[1] == '\0') {
            line.paths.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(argument, "--windowed") == 0 || std::strcmp(argument, "--fullscreen") == 0) {
            const ScreenChoice choice = argument[2] == 'w' ? ScreenChoice::windowed : ScreenChoice::fullscreen;
            if (line.screen != ScreenChoice::ask && line.screen != choice && line.error.empty())
                line.error = "--windowed and --fullscreen cannot both be given";
            line.screen = choice;
        } else if (std::strcmp(argument, "--render") == 0) {
            line.render = true;
        } else if (std::strcmp(argument, "--force") == 0) {
            line.force = true;
        } else if (std::strcmp(argument, "--size") == 0) {
            const char* value = option_value(argc, argv, i, line);
            int width = 0, height = 0, used = 0;
            if (value && !(std::sscanf(value, "%9dx%9d%n", &width, &height, &used) == 2 && value[used] == '\0' &&
                           width > 0 && height > 0 && std::strchr(value, '+') == nullptr)) {
                if (line.error.empty()) line.error = "--size wants WIDTHxHEIGHT, such as 1920x1080, not \"" + printable(value) + "\"";
            } else if (value) {
                line.video_width = width;
                line.video_height = height;
            }
        } else if (std::strcmp(argument, "--fps") == 0) {
            const char* value = option_value(argc, argv, i, line);
            if (value && !read_count(value, line.video_fps) && line.error.empty())
                line.error = "--fps wants a whole number of frames a second, such as 60, not \"" + printable(value) + "\"";
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            line.help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            line.version = true;
        } else if (line.error.empty()) {
            line.error = "unknown option \"" + printable(argument) + "\"";
        }
    }
    if (line.render && line.paths.size() != 2 && line.error.empty())
        line.error = "--render wants a track and the video to make: --render AUDIO OUT.mp4";
    if (!line.render && line.error.empty() && (line.force || line.video_fps != 60 || line.video_width != 800 ||
                                               line.video_height != 600))
        line.error = "--size, --fps and --force belong with --render";
    if (line.render && line.screen != ScreenChoice::ask && line.error.empty())
        line.error = "--render shows no window: --windowed and --fullscreen do not go with it";
    return line;
}
