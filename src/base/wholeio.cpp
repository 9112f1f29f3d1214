#include "base/wholeio.h"

#include "base/seams.h"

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
        b += w;
        n -= (size_t)w;
    }
    return true;
}

bool preadall(int fd, void *buf, size_t n, off_t at)
{
    unsigned char *b = (unsigned char *)buf;
    while (n > 0) {
        ssize_t k = readio.pread(fd, b, n, at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = ENODATA;
            return false;
        }
        b += k;
        n -= (size_t)k;
        at += k;
    }
    return true;
}
