// What a file is now: enough to see that it was written to or replaced by another.
#pragma once

#include "os/os.h"

#include <cstdint>

struct FileSig {
    bool there; // false: no file at the path, or it cannot be looked at
    FileId id;
    int64_t size;
    int64_t mtime;
    int err; // when not there: the cause (ENOENT: no such file, or a directory on its path)
};

// The file at the DOS path.
FileSig sigof(const char *dos);
// The file at the Linux path real.
FileSig sigofreal(const char *real);
// The open file fd.
FileSig sigoffd(int fd);
// The same file, unchanged as far as size and modification time tell.
bool samesig(const FileSig &a, const FileSig &b);
// The same file (device and inode), written to or not.
bool sameinode(const FileSig &a, const FileSig &b);
