// Stand-ins for the seam of a file's replacement (base/seams.h) that fail one chosen call
// with a chosen errno; the other calls go to the system.
#pragma once

#include "base/seams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Which call fails: 0 the temporary's creation, 1 its write, 2 its sync, 3 the rename,
// 4 the directory's sync; -1 none. With half, the failing write first takes half the bytes.
struct replacefailure {
    int call = -1, err = 0;
    bool half = false;
};
inline replacefailure failing;

inline int failcreate(const char *path, int flags, mode_t mode)
{
    if (failing.call != 0) return open(path, flags, mode);
    errno = failing.err;
    return -1;
}

inline ssize_t failwrite(int fd, const void *p, size_t n)
{
    if (failing.call != 1) return write(fd, p, n);
    if (failing.half) {
        failing.half = false;
        return write(fd, p, n / 2);
    }
    errno = failing.err;
    return -1;
}

inline int failsync(int fd)
{
    if (failing.call != 2) return fsync(fd);
    errno = failing.err;
    return -1;
}

inline int failrename(const char *from, const char *to)
{
    if (failing.call != 3) return rename(from, to);
    errno = failing.err;
    return -1;
}

inline int faildirsync(int fd)
{
    if (failing.call != 4) return fsync(fd);
    errno = failing.err;
    return -1;
}

// The seam set to fail f's call, its crash points as they were.
inline void failreplace(const replacefailure &f)
{
    failing = f;
    replaceio = {failcreate, failwrite, failsync, failrename, faildirsync, replaceio.done};
}
