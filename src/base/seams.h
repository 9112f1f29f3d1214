// The system calls that tests make fail, behind one seam each and all in one style: a
// struct of function pointers that a test sets to stand-ins failing with a chosen errno.
// In a run each holds the system's own call.
#pragma once

#include <cstddef>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

struct flock;

// The reads of the files a run takes in, and the look at an open file's size and kind that
// comes before them: a test makes one fail after the file was opened (a disk that gives EIO).
struct ReadIo {
    ssize_t (*read)(int fd, void *buf, size_t n);
    ssize_t (*pread)(int fd, void *buf, size_t n, off_t at);
    int (*fstat)(int fd, struct stat *st);
};
extern ReadIo readio;

// The records of one message, in the order they are written.
enum postrecord { textrec, hdrrec, idxrec };

// The calls that carry a message to the disk: a test makes one of them fail, or stops the
// run after any record, to see what that leaves.
struct PostIo {
    ssize_t (*write)(int fd, const void *buf, size_t n);
    int (*datasync)(int fd); // makes a file's data durable (fdatasync)
    int (*dirsync)(int fd);  // makes a directory's entries durable (fsync)
    // Called once each record is written and durable; does nothing in a run.
    void (*written)(postrecord r);
};
extern PostIo postio;

// The saves of BASE.pos in place: a test counts its syncs, or stops the run in a write.
struct PosIo {
    ssize_t (*pwrite)(int fd, const void *buf, size_t n, off_t at);
    int (*datasync)(int fd); // makes the file's data durable (fdatasync)
};
extern PosIo posio;

// The locks of a base and of a message area: a test makes them fail as on a file system
// that refuses locks.
struct LockIo {
    int (*flock)(int fd, int op);
    int (*setlk)(int fd, int cmd, struct flock *l); // fcntl with F_SETLK or F_SETLKW
};
extern LockIo lockio;

// The follow's watch: a test makes it fail as on a system where inotify cannot be had, or
// looks more often than a run does, so that what a look finds is there at once.
struct WatchIo {
    int (*init)(int flags); // inotify_init1
    int lookms;             // milliseconds between two looks when nothing is heard: 1000
};
extern WatchIo watchio;

// The steps of replacing a file through a temporary beside it, in their order.
enum replacestep { tmpwritten, tmpsynced, tmprenamed };

// The calls that replace a file (replace.h): a test makes one of them fail, or stops the
// process after any step, to see what that leaves.
struct ReplaceIo {
    int (*create)(const char *path, int flags, mode_t mode); // open of the temporary
    ssize_t (*write)(int fd, const void *buf, size_t n);
    int (*sync)(int fd); // makes the temporary durable (fsync)
    int (*rename)(const char *from, const char *to);
    int (*dirsync)(int fd); // makes the directory's entries durable (fsync)
    // Called once each step is done; does nothing in a run.
    void (*done)(replacestep s);
};
extern ReplaceIo replaceio;

// What the processor has, as the system tells: a test sets it, as on a board without NEON.
struct CpuIo {
    // Whether the scan's vector body chosen at run time can run: AVX2 on x86-64 (the CPUID
    // instruction), NEON on 32-bit ARM (the auxiliary vector's hardware capabilities).
    bool (*wide)();
};
extern CpuIo cpuio;

// The command run for each match: a test makes its start or the wait for it fail.
struct ExecIo {
    int (*spawn)(pid_t *pid, const char *path, const posix_spawn_file_actions_t *fa,
                 const posix_spawnattr_t *at, char *const argv[], char *const envp[]);
    pid_t (*waitpid)(pid_t pid, int *status, int options);
};
extern ExecIo execio;
