// What the C library of Windows lacks and the code above the platform table uses as the GNU
// C library gives it: the two byte searches. The Windows build puts this header before every
// source (windows.cpp defines them), so the code above reads the same on every system.
#pragma once

#include <cstddef>

extern "C" {
// The first place in hay (n bytes) where needle (len bytes) stands, or nullptr.
void *memmem(const void *hay, size_t n, const void *needle, size_t len);
// The last byte c in p (n bytes), or nullptr.
void *memrchr(const void *p, int c, size_t n);
}
