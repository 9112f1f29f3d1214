// Stand-ins for the seam of a file's replacement (base/seams.h) that fail one chosen call
// with a chosen errno, the other calls going to the system; and a crash point that kills
// the process after a chosen step.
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

// True when call is the one to fail, errno then set to the chosen one.
inline bool fails(int call)
{
    if (failing.call != call) return false;
    errno = failing.err;
    return true;
}

inline int failcreate(const char *path, int flags, mode_t mode)
{
    return fails(0) ? -1 : open(path, flags, mode);
}

inline ssize_t failwrite(int fd, const void *p, size_t n)
{
    if (failing.call == 1 && failing.half) {
        failing.half = false;
        return write(fd, p, n / 2);
    }
    return fails(1) ? -1 : write(fd, p, n);
}

inline int failsync(int fd)
{
    return fails(2) ? -1 : fsync(fd);
}

inline int failrename(const char *from, const char *to)
{
    return fails(3) ? -1 : rename(from, to);
}

inline int faildirsync(int fd)
{
    return fails(4) ? -1 : fsync(fd);
}

inline int stepat = -1; // the step after which the process dies

inline void die(replacestep s)
{
    if ((int)s == stepat) _exit(9);
}

// The seam set to fail f's call, its crash points as they were.
inline void failreplace(const replacefailure &f)
{
    failing = f;
    replaceio = {failcreate, failwrite, failsync, failrename, faildirsync, replaceio.done};
}
