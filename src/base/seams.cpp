#include "base/seams.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ReadIo readio = {::read, ::pread, ::fstat};

static void nothing(postrecord) {}

#ifdef QUILLON_BENCH_NOSYNC
// The benchmark's yardstick: the same run with every sync left out.
static int nosync(int)
{
    return 0;
}
PostIo postio = {::write, nosync, nosync, nothing};
PosIo posio = {::pwrite, nosync};
#else
PostIo postio = {::write, ::fdatasync, ::fsync, nothing};
PosIo posio = {::pwrite, ::fdatasync};
#endif

static int setlk(int fd, int cmd, struct flock *l)
{
    return ::fcntl(fd, cmd, l);
}

LockIo lockio = {::flock, setlk};

WatchIo watchio = {::inotify_init1, 1000};

static int create(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

static void stepdone(replacestep) {}

ReplaceIo replaceio = {create, ::write, ::fsync, ::rename, ::fsync, stepdone};

ExecIo execio = {::posix_spawn, ::waitpid};
