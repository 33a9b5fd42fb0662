// Parks standard error on /dev/null around code whose complaints about malformed input would
// flood a fuzzing run; sanitizer and libFuzzer reports are written after it is restored.
// Header-only, POSIX; for the fuzz targets only.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Returns the saved descriptor for restore_stderr (-1 when nothing was changed).
inline int quiet_stderr() {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
    if (nowhere < 0 && saved >= 0) {
        close(saved);
        return -1;
    }
    return saved;
}

inline void restore_stderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}
