// Folders and file attributes, over POSIX.
// Implements: GetFileAttributesA, FindFirstFileA, FindNextFileA, FindClose, GetModuleFileNameA.
// Approximations:
// - A search pattern is a folder followed by "*" alone (the whole folder); other wildcards are
//   not matched (INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND).
// - Attributes are DIRECTORY, REPARSE_POINT (a symbolic link; its target's kind is reported
//   too), DEVICE (neither a folder nor a regular file: a pipe, a socket or a device, which
//   Windows keeps out of its folders) or NORMAL; READONLY, which the program never asks about,
//   is not worked out (it would cost a look at every file of a large folder); times, sizes and
//   short names are not filled in.
// - A folder's entries are known by what readdir says of them where it says it (a regular file,
//   a folder, a pipe...), so that a folder of 20,000 files costs no call per file; links and
//   entries of file systems that do not say are looked at with lstat and stat.
// - The executable's path is the one the kernel gives (/proc/self/exe); any module handle names
//   the executable, as the program has no other module.
#include "platform/win32/win32_internal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct FolderSearch {
    DIR* folder;
    std::string path;  // the folder, with its closing "/"
};

DWORD attributes_of(const std::string& path) {
    struct stat link_info;
    if (lstat(path.c_str(), &link_info) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = 0;
    struct stat info = link_info;
    if (S_ISLNK(link_info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        // A dangling link is still there, as a file that cannot be opened.
        if (stat(path.c_str(), &info) != 0) return attributes | FILE_ATTRIBUTE_NORMAL;
    }
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(info.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The attributes of a folder's entry from readdir's word on its kind; from the entry itself
// for a link, or where the file system does not say.
DWORD attributes_of(const std::string& folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG: return FILE_ATTRIBUTE_NORMAL;
    case DT_DIR: return FILE_ATTRIBUTE_DIRECTORY;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK: return FILE_ATTRIBUTE_DEVICE;
    default: return attributes_of(folder + entry.d_name);
    }
}

// Fills `found` from the folder's next entry; false at the end.
bool next_entry(FolderSearch* search, WIN32_FIND_DATAA* found) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(search->folder);
        if (!entry) {
            win32.last_error = errno ? ERROR_ACCESS_DENIED : ERROR_NO_MORE_FILES;
            return false;
        }
        // A name that does not fit the record cannot be named through it; Linux names are at
        // most 255 bytes, so this never happens on its file systems.
        const std::size_t length = std::strlen(entry->d_name);
        if (length >= sizeof found->cFileName) continue;
        *found = WIN32_FIND_DATAA{};
        std::memcpy(found->cFileName, entry->d_name, length + 1);
        found->dwFileAttributes = attributes_of(search->path, *entry);
        if (found->dwFileAttributes == INVALID_FILE_ATTRIBUTES) continue;  // gone meanwhile
        return true;
    }
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR name) {
    const DWORD attributes = name && *name ? attributes_of(name) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) win32.last_error = ERROR_FILE_NOT_FOUND;
    return attributes;
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found) {
    const std::size_t length = pattern ? std::strlen(pattern) : 0;
    if (length < 2 || pattern[length - 1] != '*' || (pattern[length - 2] != '/' && pattern[length - 2] != '\\')) {
        win32.last_error = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    std::string path(pattern, length - 1);
    path.back() = '/';
    DIR* folder = opendir(path.c_str());
    if (!folder) {
        win32.last_error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    FolderSearch* search = new FolderSearch{folder, path};
    if (!next_entry(search, found)) {
        closedir(folder);
        delete search;
        win32.last_error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found) {
    if (!search || search == INVALID_HANDLE_VALUE) return FALSE;
    return next_entry(static_cast<FolderSearch*>(search), found) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search) {
    if (!search || search == INVALID_HANDLE_VALUE) return FALSE;
    FolderSearch* folder_search = static_cast<FolderSearch*>(search);
    closedir(folder_search->folder);
    delete folder_search;
    return TRUE;
}

DWORD GetModuleFileNameA(HINSTANCE, LPSTR name, DWORD size) {
    if (size == 0) return 0;
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        name[0] = '\0';
        win32.last_error = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(length), size - 1);
    std::memcpy(name, path.data(), copied);
    name[copied] = '\0';
    return copied == static_cast<std::size_t>(length) ? static_cast<DWORD>(copied) : size;
}
