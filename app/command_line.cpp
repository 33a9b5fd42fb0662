// The command line read as the usage says: options first or among the paths, "--" ending them.
// Depends on the C++ library, and the report's quoting for what is echoed back.
#include "app/command_line.h"

#include "platform/report.h"

#include <cstring>

const char* const usage_text =
    "Usage: tamvisk [--windowed | --fullscreen] [PATH ...]\n"
    "Plays music behind an animated painted scene.\n"
    "\n"
    "Each PATH is a sound file (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3), a folder (its sound files\n"
    "and those of its subfolders, by name with numbers in natural order) or a playlist (.m3u,\n"
    ".m3u8, .pls); together they make the playlist. Without a PATH: music/music.cfg of the\n"
    "current folder, else the music installed with the program.\n"
    "\n"
    "  --windowed     play in an 800 x 600 window, without asking first\n"
    "  --fullscreen   play full screen, without asking first\n"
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
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            line.help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            line.version = true;
        } else if (line.error.empty()) {
            line.error = "unknown option \"" + printable(argument) + "\"";
        }
    }
    return line;
}
