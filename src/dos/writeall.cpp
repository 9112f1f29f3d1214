/*
 * Loops over wr until the buffer is used up; n of 0 succeeds without a call.
 */
#include "dos/writeall.h"

#include <cerrno>

bool writeall(int fd, const void *p, size_t n, ssize_t (*wr)(int, const void *, size_t))
{
    const unsigned char *b = (const unsigned char *)p;
    while (n > 0) {
        ssize_t w = wr(fd, b, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        // After 3 of 10 bytes, the next call gets 7 from b + 3.
        b += w;
        n -= (size_t)w;
    }
    return true;
}
