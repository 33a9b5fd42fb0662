// Copies of the pictures the desktop's media controls show, in the user's cache folder.
// Implements: art_cache_folder, cached_art_uri (platform/desktop/art_cache.h).
// Approximations: the name's hash is 64-bit FNV-1a, enough to tell a run's pictures apart (a
// collision would show one picture for another, nothing worse). A copy is written to a
// temporary name and renamed, so a widget never reads half a picture. "Used last" is the file's
// modification time, which every use sets; two copies of the program share the folder.
#include "platform/desktop/art_cache.h"

#include "platform/report.h"
#include "platform/tags/tags.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool problem_said = false;  // the one line a run says of a folder that takes no pictures

std::uint64_t fnv1a(const unsigned char* bytes, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Makes `folder` and the folders above it that are missing (0700, as the XDG base directory
// specification asks of the folders it names); 0 or an errno value.
int make_folders(const std::string& folder) {
    for (std::size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (part.empty() || part.back() == '/') continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Writes the bytes to `path` through a temporary file beside it; 0 or an errno value.
int write_file(const std::string& path, const unsigned char* bytes, std::size_t size) {
    const std::string slash_name = path.substr(path.rfind('/'));
    const std::string temporary = path.substr(0, path.rfind('/')) + "/." + slash_name.substr(1) + ".part" +
                                  std::to_string(getpid());
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return errno;
    int error = 0;
    for (std::size_t done = 0; done < size && error == 0;) {
        const ssize_t written = write(file, bytes + done, size - done);
        if (written < 0 && errno != EINTR) error = errno;
        if (written > 0) done += std::size_t(written);
    }
    if (close(file) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

// "art-" and 16 lower-case hexadecimal digits, a dot and an extension: a copy this file makes.
bool is_copy_name(const char* name) {
    if (std::strncmp(name, "art-", 4) != 0) return false;
    for (int i = 4; i < 20; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return name[20] == '.' && name[21] != '\0';
}

// Removes the copies beyond the art_cache_kept used last, never `keep` (a name in the folder).
void prune(const std::string& folder, const std::string& keep) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    struct Copy {
        std::string name;
        struct timespec used;
    };
    std::vector<Copy> copies;
    while (const dirent* entry = readdir(listing)) {
        if (!is_copy_name(entry->d_name)) continue;
        struct stat info {};
        if (stat((folder + "/" + entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        copies.push_back({entry->d_name, info.st_mtim});
    }
    closedir(listing);
    if (copies.size() <= std::size_t(art_cache_kept)) return;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec > b.used.tv_sec;
        return a.used.tv_nsec > b.used.tv_nsec;
    });
    for (std::size_t i = std::size_t(art_cache_kept); i < copies.size(); ++i)
        if (copies[i].name != keep) unlink((folder + "/" + copies[i].name).c_str());
}

void say_once(const std::string& folder, int error) {
    if (problem_said) return;
    problem_said = true;
    report_problem("desktop", "the track's picture cannot be kept in %s (%s); the desktop's media controls show none",
                   folder.empty() ? "the cache folder (no home folder)" : printable(folder).c_str(),
                   std::strerror(error));
}

}  // namespace

// A file's URI: the absolute path with every byte outside the unreserved set and "/" escaped.
std::string absolute_file_uri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}


std::string art_cache_folder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/tamvisk";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.cache/tamvisk" : "";
}

std::string cached_art_uri(const void* picture, std::size_t size) {
    const char* extension = picture ? picture_extension(picture, size) : "";
    if (extension[0] == '\0') return "";
    const auto* bytes = static_cast<const unsigned char*>(picture);
    const std::string folder = art_cache_folder();
    if (folder.empty()) {
        say_once(folder, ENOENT);
        return "";
    }
    char name[64];
    std::snprintf(name, sizeof name, "art-%016llx.%s", static_cast<unsigned long long>(fnv1a(bytes, size)), extension);
    const std::string path = folder + "/" + name;
    struct stat info {};
    int error = 0;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && std::size_t(info.st_size) == size) {
        utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // used now: kept by the next pruning
        return absolute_file_uri(path);
    }
    error = make_folders(folder);
    if (error == 0) error = write_file(path, bytes, size);
    if (error != 0) {
        say_once(folder, error);
        return "";
    }
    prune(folder, name);
    return absolute_file_uri(path);
}
