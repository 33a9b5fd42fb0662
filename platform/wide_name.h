// A file name as the program holds it, for the wide file calls of the libraries on Windows.
// Depends on <windows.h> only; used by the sound layer and the tag reader, never by the program.
// The program's names are in the process's code page, which tamvisk.manifest makes UTF-8 (so
// the command line, drops and playlist names hold any script); opening by the UTF-16 name then
// reaches every file Windows can name, whatever the system's own code page is.
#pragma once

#include <windows.h>

#include <string>

// The UTF-16 form of `name`, read in the process's code page; empty when `name` is not valid in it.
inline std::wstring wide_name(const char* name) {
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));  // without the terminating zero
    return wide;
}
