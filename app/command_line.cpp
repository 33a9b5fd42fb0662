// The command line read as the usage says: options first or among the paths, "--" ending them.
// Depends on the C++ library, and the report's quoting for what is echoed back.
#include "app/command_line.h"

#include "platform/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The value of an option that takes one: the next argument. Null (and the error said) when
// there is none.
const char* option_value(int argc, const char* const* argv, int& i, CommandLine& line) {
    // The index is the caller's loop variable, so stepping it here uses up the value and the loop
    // goes on with the argument after it. The value is taken whatever it looks like: "--title
    // --force" makes the title "--force" and sets no force.
    if (i + 1 < argc) return argv[++i];
    // An error is stored only while none is held, here and throughout the parser, so the user
    // reads about the first mistake and not one that follows from it.
    if (line.error.empty()) line.error = std::string(argv[i]) + " needs a value";
    // Null tells the caller to skip its own check and message, since the error is already held.
    return nullptr;
}

// A whole positive number and nothing else.
bool read_count(const char* text, int& value) {
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, so text[used] is
    // the end of the text only when nothing follows the number: "60x" stops at the x and is
    // refused. Nine digits at most keep the value within an int; a tenth is left unread and fails
    // the same test. The value may be written even when the result is false, as with "0", so
    // callers must go by the result.
    return std::sscanf(text, "%9d%n", &value, &used) == 1 && text[used] == '\0' && value > 0 && text[0] != '+';
}

// A time in a track: seconds ("95", "95.5"), or minutes and seconds ("1:35.5"), or hours,
// minutes and seconds ("1:01:35"). False for anything else.
bool read_time(const char* text, double& seconds) {
    const std::string t = text;
    const std::size_t last_colon = t.rfind(':');
    // The first dot is compared with the last colon below, which refuses "1.5:30", while a second
    // dot anywhere refuses "1.5.2".
    const std::size_t dot = t.find('.');
    // Digits and colons, a fraction only in the last field, no field empty, at most three.
    if (t.empty() || t.find_first_not_of("0123456789:.") != std::string::npos || t.front() == ':' ||
        t.back() == ':' || t.back() == '.' || t.find("::") != std::string::npos || t.find(":.") != std::string::npos ||
        (dot != std::string::npos && (t.find('.', dot + 1) != std::string::npos ||
                                      (last_colon != std::string::npos && dot < last_colon))))
        return false;
    int hours = 0, minutes = 0;
    double rest = 0;
    const long colons = std::count(t.begin(), t.end(), ':');
    // Seconds alone have no upper limit of 60, so "95" is 95. A refused time leaves the caller's
    // seconds as they were.
    if (colons == 0) return std::sscanf(text, "%lf", &seconds) == 1;
    // Minutes without hours may pass 59: "90:00" is 5400 seconds.
    if (colons == 1 && std::sscanf(text, "%9d:%lf", &minutes, &rest) != 2) return false;
    // Once hours are given the minutes must stay below 60, so "1:75:00" is refused.
    if (colons == 2 && (std::sscanf(text, "%9d:%d:%lf", &hours, &minutes, &rest) != 3 || minutes >= 60)) return false;
    // Three or more colons skip both scans above and are turned away here, as are 60 seconds or
    // more after a colon.
    if (colons > 2 || rest >= 60) return false;
    // For "1:01:35" this is (1 * 60 + 1) * 60 + 35 = 3695; with one colon the hours are still 0.
    // The sum is made in double because nine digits of hours times 60 would overflow an int.
    seconds = (double(hours) * 60 + minutes) * 60 + rest;
    return true;
}

}  // namespace

const char* const usage_text =
    "Usage: tamvisk [--windowed | --fullscreen] [PATH ...]\n"
    "       tamvisk --render AUDIO OUT.mp4 [--size WxH] [--fps N] [--crf N] [--from TIME]\n"
    "               [--to TIME] [--title TEXT] [--exit-roll] [--concat] [--force]\n"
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
    "                 no window is shown and nothing is played. AUDIO may be a folder or a\n"
    "                 playlist: then OUT is a folder, which gets one video a track, named\n"
    "                 \"NN Title.mp4\" (or one video of them all with --concat)\n"
    "  --size WxH     the video's size (800x600 unless told; the picture keeps its shape)\n"
    "  --fps N        the video's frames a second (60 unless told); the show moves a step a frame\n"
    "  --crf N        the picture's quality, 0 (best, largest) to 51 (20 unless told)\n"
    "  --from TIME    start the video at TIME of the track (seconds, or M:SS, or H:MM:SS)\n"
    "  --to TIME      end it at TIME of the track\n"
    "  --title TEXT   the title the marquee shows (the track's own unless told)\n"
    "  --exit-roll    end the video with the exit roll after the music\n"
    "  --concat       one video of every track AUDIO holds, played one after another\n"
    "  --force        replace OUT if it exists\n"
    "  --help         show this help and end\n"
    "  --version      show the version and the licence, and end\n"
    "  --             what follows is a PATH, even when it begins with \"-\"\n"
    "\n"
    "Files and folders dropped on the show's window replace the playlist.\n";

// TAMVISK_VERSION has to be a string literal, as it is joined to its neighbours when compiled.
const char* const version_text =
    "tamvisk " TAMVISK_VERSION "\n"
    "Copyright (C) 2026 The Tamvisk developers\n"
    "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Nothing is printed and nothing ends the program here: parsing runs to the last argument even
// after a mistake, and the caller has to look at the error before using the other fields.
CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" and an empty argument count as paths. The ended flag is tested first, so a
        // second "--" is a path too.
        if (options_ended || argument[0] != '-' || argument[1] == '\0') {
            line.paths.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(argument, "--windowed") == 0 || std::strcmp(argument, "--fullscreen") == 0) {
            // The two names first differ at their third character, which is enough to tell them
            // apart here.
            const ScreenChoice choice = argument[2] == 'w' ? ScreenChoice::windowed : ScreenChoice::fullscreen;
            // Giving the same choice twice is accepted; only a change from one to the other is an
            // error.
            if (line.screen != ScreenChoice::ask && line.screen != choice && line.error.empty())
                line.error = "--windowed and --fullscreen cannot both be given";
            line.screen = choice;
        } else if (std::strcmp(argument, "--render") == 0) {
            line.render = true;
        } else if (std::strcmp(argument, "--force") == 0) {
            line.force = true;
        } else if (std::strcmp(argument, "--exit-roll") == 0) {
            line.exit_roll = true;
        } else if (std::strcmp(argument, "--concat") == 0) {
            line.concat = true;
        } else if (std::strcmp(argument, "--crf") == 0) {
            const char* value = option_value(argc, argv, i, line);
            int quality = 0, used = 0;
            // read_count will not do here because 0 is a valid quality. The sign tests also turn
            // away "-0", and three digits at most make "0051" fail with its last digit unread.
            if (value && std::sscanf(value, "%3d%n", &quality, &used) == 1 && value[used] == '\0' && value[0] != '+' &&
                value[0] != '-' && quality <= 51)
                line.video_quality = quality;
            else if (value && line.error.empty())
                line.error = "--crf wants a whole number from 0 (best) to 51, such as 20, not \"" + printable(value) + "\"";
        } else if (std::strcmp(argument, "--from") == 0 || std::strcmp(argument, "--to") == 0) {
            const char* value = option_value(argc, argv, i, line);
            // A reference, so read_time writes straight into the field of the option given.
            double& seconds = argument[2] == 'f' ? line.from_seconds : line.to_seconds;
            if (value && !read_time(value, seconds) && line.error.empty())
                line.error = std::string(argument) + " wants a time in the track, such as 95, 1:35 or 1:35.5, not \"" +
                             printable(value) + "\"";
        } else if (std::strcmp(argument, "--title") == 0) {
            const char* value = option_value(argc, argv, i, line);
            if (value) {
                line.title = value;
                // Kept apart from the text so that an empty title still counts as given.
                line.title_given = true;
            }
        } else if (std::strcmp(argument, "--size") == 0) {
            const char* value = option_value(argc, argv, i, line);
            int width = 0, height = 0, used = 0;
            // The x must follow the width directly. A minus passes the scan and is caught by the
            // tests above zero, a plus by the search. Even numbers and the size limits are left to
            // the renderer.
            if (value && !(std::sscanf(value, "%9dx%9d%n", &width, &height, &used) == 2 && value[used] == '\0' &&
                           width > 0 && height > 0 && std::strchr(value, '+') == nullptr)) {
                // The braces around this branch keep the else below tied to the outer test, not to
                // this one.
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
    // Checked after the loop because --render may stand after its paths. The first path is the
    // sound and the second the output.
    if (line.render && line.paths.size() != 2 && line.error.empty())
        line.error = "--render wants a track and the video to make: --render AUDIO OUT.mp4";
    // Options are noticed by values that differ from the defaults, so these numbers must match the
    // initialisers in CommandLine. Were the default rate changed there alone, every line without
    // --render would be refused.
    if (!line.render && line.error.empty() &&
        (line.force || line.video_fps != 60 || line.video_width != 800 || line.video_height != 600 ||
         line.video_quality != 20 || line.from_seconds >= 0 || line.to_seconds >= 0 || line.title_given ||
         line.exit_roll || line.concat))
        line.error = "--size, --fps, --crf, --from, --to, --title, --exit-roll, --concat and --force belong with --render";
    // Negative means not given, so 0 is a real time. Equal times are refused too, as in "--from 95
    // --to 1:35"; the renderer subtracts the two as unsigned frame counts and relies on this
    // order.
    if (line.from_seconds >= 0 && line.to_seconds >= 0 && line.to_seconds <= line.from_seconds && line.error.empty())
        line.error = "--to must come after --from in the track";
    if (line.render && line.screen != ScreenChoice::ask && line.error.empty())
        line.error = "--render shows no window: --windowed and --fullscreen do not go with it";
    return line;
}
