// The temporary folder and files written through a handle, over POSIX.
// Implements: GetTempPathA, GetTempFileNameA (with a caller's unique number), CreateFileA (read
// or write access; CREATE_NEW and OPEN_EXISTING), WriteFile, ReadFile, GetFileType,
// GetFileInformationByHandle, CloseHandle, DeleteFileA, GetLastError, rand_s.
// Approximations:
// - The temporary folder is the user's own, as on Windows: $TMPDIR, as POSIX programs take it;
//   else $XDG_RUNTIME_DIR, the folder the session keeps for this user alone; else the shared
//   /tmp. A folder this user cannot create files in (tried by making one) is passed over, and
//   so is a runtime folder that is not this user's and closed to everyone else. Windows' TMP,
//   TEMP and profile folders do not exist.
// - rand_s reads the kernel's random source (getrandom), as Windows' reads the system's.
// - A HANDLE is the file descriptor itself; sharing modes, security and templates are ignored.
// - Files made with CREATE_NEW get mode 0600, the nearest to a file private to its creator.
// - A file opened for reading is opened without waiting (O_NONBLOCK): a FIFO with no writer
//   would otherwise hold the caller until one comes, where Windows opens a pipe at once.
// - File times are not filled in; the volume serial number is the device number folded to
//   32 bits, the file index the inode number.
#include "platform/win32/win32_internal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static DWORD error_from_errno(int error) {
    switch (error) {
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    default: return static_cast<DWORD>(error);
    }
}

static BOOL fail_with_errno() {
    win32.last_error = error_from_errno(errno);
    return FALSE;
}

static int descriptor_of(HANDLE file) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(file));
}

// A folder in which this user can create files, found by creating one there (and removing it at
// once): permission bits say nothing of /proc or a read-only mount, where even root makes nothing.
static bool usable_folder(const char* folder) {
    struct stat info;
    if (!folder || !*folder || stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    std::string probe = std::string(folder) + "/.tamvisk-XXXXXX";
    const int descriptor = mkostemp(probe.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

// The session's runtime folder, taken only as its definition promises it: an absolute path to a
// folder of this user's that no one else may enter (mode 0700). Anything else could be a folder
// another user can fill or read, which is what a temporary folder of one's own is to avoid.
static bool private_runtime_folder(const char* folder) {
    struct stat info;
    return folder && folder[0] == '/' && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 0777) == 0700 && usable_folder(folder);
}

DWORD GetTempPathA(DWORD buffer_length, LPSTR buffer) {
    const char* chosen = nullptr;
    const char* tmpdir = std::getenv("TMPDIR");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (usable_folder(tmpdir)) chosen = tmpdir;
    else if (private_runtime_folder(runtime)) chosen = runtime;
    else if (usable_folder("/tmp")) chosen = "/tmp";
    if (!chosen) {
        win32.last_error = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    std::size_t length = std::strlen(chosen);
    const bool needs_slash = chosen[length - 1] != '/';
    if (length + needs_slash + 1 > buffer_length) return 0;
    std::memcpy(buffer, chosen, length);
    if (needs_slash) buffer[length++] = '/';
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
    if (unique == 0 || !folder || !prefix) return 0;
    const char* slash = (*folder && folder[std::strlen(folder) - 1] != '/') ? "/" : "";
    int written = std::snprintf(name, MAX_PATH, "%s%s%.3s%04X.tmp", folder, slash, prefix, unique & 0xFFFFu);
    return written > 0 && written < MAX_PATH ? unique : 0;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    const bool writing = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | (writing ? O_WRONLY | O_NOFOLLOW : O_RDONLY | O_NONBLOCK);
    if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
    else if (disposition != OPEN_EXISTING) {
        win32.last_error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    int descriptor = open(name, flags, 0600);
    if (descriptor < 0) {
        fail_with_errno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (!writing && fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(descriptor);
        win32.last_error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor));
}

BOOL WriteFile(HANDLE file, const void* bytes, DWORD length, DWORD* written, void*) {
    DWORD done = 0;
    const char* next = static_cast<const char*>(bytes);
    while (done < length) {
        ssize_t n = write(descriptor_of(file), next + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            if (written) *written = done;
            return fail_with_errno();
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

BOOL ReadFile(HANDLE file, void* bytes, DWORD length, DWORD* read, void*) {
    for (;;) {
        const ssize_t n = ::read(descriptor_of(file), bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (read) *read = n > 0 ? static_cast<DWORD>(n) : 0;
        return n < 0 ? fail_with_errno() : TRUE;
    }
}

DWORD GetFileType(HANDLE file) {
    struct stat info;
    if (file == INVALID_HANDLE_VALUE || fstat(descriptor_of(file), &info) != 0) return FILE_TYPE_UNKNOWN;
    if (S_ISREG(info.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    struct stat info;
    if (file == INVALID_HANDLE_VALUE || fstat(descriptor_of(file), &info) != 0) return fail_with_errno();
    *information = BY_HANDLE_FILE_INFORMATION{};
    information->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const std::uint64_t device = info.st_dev, inode = info.st_ino, size = static_cast<std::uint64_t>(info.st_size);
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
    information->nFileIndexLow = static_cast<DWORD>(inode);
    return TRUE;
}

BOOL CloseHandle(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) {
        win32.last_error = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // Where the file system reports a write only at close (a full disk on some systems), the
    // failure shows here.
    return close(descriptor_of(file)) == 0 ? TRUE : fail_with_errno();
}

BOOL DeleteFileA(LPCSTR name) { return unlink(name) == 0 ? TRUE : fail_with_errno(); }

DWORD GetLastError() { return win32.last_error; }

int rand_s(unsigned int* value) {
    if (!value) return EINVAL;
    for (;;) {
        const ssize_t n = getrandom(value, sizeof *value, 0);
        if (n == static_cast<ssize_t>(sizeof *value)) return 0;
        if (n < 0 && errno != EINTR) return errno;
    }
}
