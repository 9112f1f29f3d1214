#include "pos/lastline.h"

#include "base/seams.h"
#include "base/wholeio.h"

#include <cstring>
#include <unistd.h>

enum { backstep = 1 << 16 };

long lastline(int fd, long from, long size)
{
    unsigned char buf[backstep];
    long end = size, lf = -1;
    // Back from the end to the last line feed: costs only the line still being written.
    while (end > from && lf < 0) {
        long start = end - from > backstep ? end - backstep : from;
        size_t n = (size_t)(end - start);
        if (!preadall(fd, buf, n, (off_t)start)) return -1;
        const void *p = memrchr(buf, '\n', n);
        if (p) lf = start + ((const unsigned char *)p - buf);
        end = start;
    }
    long limit = lf < 0 ? from : lf + 1;
    // The unfinished line: a byte 26 in it ends the text there.
    for (long at = limit; at < size;) {
        size_t n = size - at > backstep ? (size_t)backstep : (size_t)(size - at);
        ssize_t k = readio.pread(fd, buf, n, (off_t)at);
        if (k <= 0) return -1;
        const void *p = std::memchr(buf, 26, (size_t)k);
        if (p) return at + ((const unsigned char *)p - buf);
        at += k;
    }
    return limit;
}
