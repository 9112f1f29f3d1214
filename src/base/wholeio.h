// Whole buffers written to and read from a descriptor.
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

// Writes the n bytes at p to fd through wr (write, or a test's stand-in), going on after
// an interruption or a short write. False with errno set; a write that takes nothing
// counts as a full disk (ENOSPC).
bool writeall(int fd, const void *p, size_t n, ssize_t (*wr)(int, const void *, size_t) = ::write);

// Reads the n bytes at offset at through readio.pread (seams.h), going on after an
// interruption or a short read. False with errno set; ENODATA when the file ends first.
bool preadall(int fd, void *buf, size_t n, off_t at);
