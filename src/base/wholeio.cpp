#include "base/wholeio.h"

#include "os/os.h"

#include <cerrno>

// Moves n bytes by calls of step(done), each moving some of the n - done bytes left and
// giving how many, going on after an interruption or a short move. False with errno set; a
// call that moves nothing sets ended.
template <class Step> static bool whole(size_t n, int ended, Step step)
{
    for (size_t done = 0; done < n;) {
        ptrdiff_t k = step(done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = ended;
            return false;
        }
        done += (size_t)k;
    }
    return true;
}

bool writeall(int fd, const void *p, size_t n)
{
    const unsigned char *b = (const unsigned char *)p;
    return whole(n, ENOSPC, [&](size_t done) { return os.write(fd, b + done, n - done); });
}

bool pwriteall(int fd, const void *p, size_t n, int64_t at)
{
    const unsigned char *b = (const unsigned char *)p;
    return whole(n, ENOSPC, [&](size_t done) {
        return os.pwrite(fd, b + done, n - done, at + (int64_t)done);
    });
}

bool preadall(int fd, void *buf, size_t n, int64_t at)
{
    unsigned char *b = (unsigned char *)buf;
    return whole(n, ENODATA,
                 [&](size_t done) { return os.pread(fd, b + done, n - done, at + (int64_t)done); });
}
