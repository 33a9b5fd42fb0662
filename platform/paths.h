// How the system writes a path: which characters close its folder part, and where the bundled
// music lies once installed beside the program. Pure functions over text; nothing is opened.
// Linux: "/" alone (a backslash is an ordinary character of a name); <prefix>/bin/tamvisk with
// <prefix>/share/tamvisk/music/. Windows: "\" and "/" alike; <folder>\tamvisk.exe with
// <folder>\music\, as the portable archive and the installer lay them out.
#pragma once

#include <string>

#ifdef _WIN32
inline constexpr const char* folder_separators = "\\/";
inline constexpr int installed_music_folders_up = 0;  // above the program's own folder
inline constexpr const char* installed_music_below = "music\\";
#else
inline constexpr const char* folder_separators = "/";
inline constexpr int installed_music_folders_up = 1;
inline constexpr const char* installed_music_below = "share/tamvisk/music/";
#endif

// The folder part of `path` with its closing separator; "" when it names no folder.
inline std::string folder_part(const std::string& path, const char* separators = folder_separators) {
    const std::size_t separator = path.find_last_of(separators);
    return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

// What follows the folder part: the file's own name.
inline std::string name_part(const std::string& path, const char* separators = folder_separators) {
    const std::size_t separator = path.find_last_of(separators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The installed bundled music's folder for the program at `program`; "" when `program` has too
// few folders for it.
inline std::string installed_music_for(const std::string& program, const char* separators = folder_separators,
                                       int folders_up = installed_music_folders_up,
                                       const char* below = installed_music_below) {
    std::string folder = folder_part(program, separators);
    for (int up = 0; up < folders_up && !folder.empty(); ++up)
        folder = folder_part(folder.substr(0, folder.size() - 1), separators);
    return folder.empty() ? "" : folder + below;
}
