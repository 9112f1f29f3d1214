/*
 * Fills tables of function pointers with the system calls for reading, saving, locking, watching
 * and starting programs; the tables are plain variables, so one entry can be exchanged without
 * touching its callers.
 */
#include "base/seams.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__arm__)
#include <sys/auxv.h>
#endif

ReadIo readio = {::read, ::pread, ::fstat};

static void nothing(postrecord) {}

#ifdef QUILLON_BENCH_NOSYNC
// The benchmark's yardstick: the same run with every sync left out.
static int nosync(int)
{
    // Reports success, so a caller goes on as after a real sync.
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
    // fcntl takes variable arguments, so a pointer with fixed parameters needs this wrapper.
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

static bool wide()
{
#if defined(__x86_64__)
    // Asks the processor the program runs on, not the one it was built for.
    return __builtin_cpu_supports("avx2");
#elif defined(__arm__)
    return (getauxval(AT_HWCAP) & (1ul << 12)) != 0; // HWCAP_NEON
#else
    return false;
#endif
}

CpuIo cpuio = {wide};
