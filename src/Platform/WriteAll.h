#pragma once
#include <QtGlobal>
#include <cerrno>
#include <unistd.h>

namespace Platform {

// Writes all of `data` to `fd`, going on after an interrupted or partial write; false with errno
// set when the file, the disk or the pipe refuses.
inline bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace Platform
