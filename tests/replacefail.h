// Stand-ins for the calls of a file's replacement (os/os.h) that fail one chosen call with a
// chosen errno, the other calls going to the system; and a crash point that kills the
// process after a chosen step.
#pragma once

#include "base/replace.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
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

// The temporary is the one file a replacement creates as new.
inline int failcreate(const char *path, int how, unsigned perm, FileInfo *fi)
{
    return (how & os_new) && fails(0) ? -1 : osdefault.open(path, how, perm, fi);
}

inline ptrdiff_t failwrite(int fd, const void *p, size_t n)
{
    if (failing.call == 1 && failing.half) {
        failing.half = false;
        return osdefault.write(fd, p, n / 2);
    }
    return fails(1) ? -1 : osdefault.write(fd, p, n);
}

inline int failsync(int fd)
{
    return fails(2) ? -1 : osdefault.sync(fd);
}

inline int failrename(const char *from, const char *to)
{
    return fails(3) ? -1 : osdefault.rename(from, to);
}

inline int faildirsync(const char *dir)
{
    return fails(4) ? -1 : osdefault.syncdir(dir);
}

inline int stepat = -1; // the step after which the process dies

inline void die(replacestep s)
{
    if ((int)s == stepat) _exit(9);
}

// The calls set to fail f's call, the crash point as it was.
inline void failreplace(const replacefailure &f)
{
    failing = f;
    os.open = failcreate;
    os.write = failwrite;
    os.sync = failsync;
    os.rename = failrename;
    os.syncdir = faildirsync;
}
