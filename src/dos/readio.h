// The reads of the files a run takes in, behind one seam: a test makes a read of the BBS log
// fail with a chosen errno (a disk that gives EIO) after the log was opened.
#pragma once

#include <cstddef>
#include <sys/types.h>

struct ReadIo {
    ssize_t (*read)(int fd, void *buf, size_t n);
    ssize_t (*pread)(int fd, void *buf, size_t n, off_t at);
};

extern ReadIo readio;

// Reads the n bytes at offset at through readio.pread, going on after an interruption or a
// short read. False with errno set; ENODATA when the file ends first.
bool preadall(int fd, void *buf, size_t n, off_t at);
