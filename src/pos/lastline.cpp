#include "pos/lastline.h"

#include "base/wholeio.h"
#include "os/os.h"

#include <cerrno>
#include <cstring>

enum { backstep = 1 << 16 };

int64_t lastline(int fd, int64_t from, int64_t size)
{
    unsigned char buf[backstep];
    int64_t end = size, lf = -1;
    // Back from the end to the last line feed: costs only the line still being written.
    while (end > from && lf < 0) {
        int64_t start = end - from > backstep ? end - backstep : from;
        size_t n = (size_t)(end - start);
        if (!preadall(fd, buf, n, start)) return -1;
        const void *p = memrchr(buf, '\n', n);
        if (p) lf = start + ((const unsigned char *)p - buf);
        end = start;
    }
    int64_t limit = lf < 0 ? from : lf + 1;
    // The unfinished line: a byte 26 in it ends the text there.
    for (int64_t at = limit; at < size;) {
        size_t n = size - at > backstep ? (size_t)backstep : (size_t)(size - at);
        ptrdiff_t k = os.pread(fd, buf, n, at);
        if (k < 0 && errno == EINTR) continue;
        if (k == 0) errno = ENODATA; // cut since it was measured: as the search above says
        if (k <= 0) return -1;
        const void *p = std::memchr(buf, 26, (size_t)k);
        if (p) return at + ((const unsigned char *)p - buf);
        at += k;
    }
    return limit;
}
