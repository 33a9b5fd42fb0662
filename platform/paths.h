// How the system writes a path: which characters close its folder part, what makes it absolute,
// and where the bundled music lies once installed beside the program. Pure functions over text;
// nothing is opened. Both rules are here, so either can be tried on any system.
// Linux: "/" alone (a backslash is an ordinary character of a name); <prefix>/bin/tamvisk with
// <prefix>/share/tamvisk/music/. Windows: "\" and "/" alike, and "C:" before a path from a
// drive's root; <folder>\tamvisk.exe with <folder>\music\, as the archive and the installer
// lay them out.
#pragma once

#include <string>

struct PathRule {
    const char* separators;             // the characters that close a folder's part
    bool drive_letters;                 // a letter and ":" begin a path from a drive's root
    int installed_music_up;             // folders above the program's own to the installed music
    const char* installed_music_below;  // the installed music's folder from there
};

inline constexpr PathRule linux_paths = {"/", false, 1, "share/tamvisk/music/"};
inline constexpr PathRule windows_paths = {"\\/", true, 0, "music\\"};
#ifdef _WIN32
inline constexpr const PathRule& system_paths = windows_paths;
#else
inline constexpr const PathRule& system_paths = linux_paths;
#endif

// The folder part of `path` with its closing separator; "" when it names no folder.
inline std::string folder_part(const std::string& path, const PathRule& rule = system_paths) {
    const std::size_t separator = path.find_last_of(rule.separators);
    return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

// What follows the folder part: the file's own name.
inline std::string name_part(const std::string& path, const PathRule& rule = system_paths) {
    const std::size_t separator = path.find_last_of(rule.separators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Whether `path` starts from a root ("/x", "\x", "\\server\x", "C:\x"), not from the folder it
// is read in.
inline bool is_absolute_path(const std::string& path, const PathRule& rule = system_paths) {
    if (path.empty()) return false;
    if (std::string(rule.separators).find(path[0]) != std::string::npos) return true;
    const char drive = path[0] | 0x20;  // lower case, for a letter
    return rule.drive_letters && path.size() >= 2 && drive >= 'a' && drive <= 'z' && path[1] == ':';
}

// The installed bundled music's folder for the program at `program`; "" when `program` has too
// few folders for it.
inline std::string installed_music_for(const std::string& program, const PathRule& rule = system_paths) {
    std::string folder = folder_part(program, rule);
    for (int up = 0; up < rule.installed_music_up && !folder.empty(); ++up)
        folder = folder_part(folder.substr(0, folder.size() - 1), rule);
    return folder.empty() ? "" : folder + rule.installed_music_below;
}
