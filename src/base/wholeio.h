// Whole buffers written to and read from a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the n bytes at p to fd, going on after an interruption or a short write. False with
// errno set; a write that takes nothing counts as a full disk (ENOSPC).
bool writeall(int fd, const void *p, size_t n);

// Writes the n bytes at p to fd at offset at, as writeall does.
bool pwriteall(int fd, const void *p, size_t n, int64_t at);

// Reads the n bytes at offset at, going on after an interruption or a short read. False
// with errno set; ENODATA when the file ends first.
bool preadall(int fd, void *buf, size_t n, int64_t at);
