#include "pos/keptbytes.h"

#include "os/os.h"

#include <cerrno>
#include <cstring>
#include <memory>

enum { findbuf = 1 << 17, keptmax = 256 };

int findkept(int fd, const unsigned char *kept, size_t n, int64_t &at)
{
    if (n == 0 || n > keptmax) return kept_none;
    auto buf = std::make_unique<unsigned char[]>(findbuf + keptmax);
    int64_t start = 0; // the file offset of buf[0]
    size_t have = 0;   // bytes in buf: the last n - 1 of the buffer before, then what was read
    int hits = 0;
    for (;;) {
        ptrdiff_t k = os.pread(fd, buf.get() + have, findbuf, start + (int64_t)have);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return kept_unread;
        if (k == 0) break;
        have += (size_t)k;
        // Every place found here begins before the n - 1 bytes kept for the next buffer, so
        // none is counted twice.
        for (size_t from = 0; from + n <= have;) {
            const void *hit = memmem(buf.get() + from, have - from, kept, n);
            if (!hit) break;
            size_t off = (size_t)((const unsigned char *)hit - buf.get());
            if (++hits > 1) return kept_twice;
            at = start + (int64_t)off;
            from = off + 1;
        }
        size_t keep = have < n - 1 ? have : n - 1;
        std::memmove(buf.get(), buf.get() + have - keep, keep);
        start += (int64_t)(have - keep);
        have = keep;
    }
    return hits == 1 ? kept_once : kept_none;
}
