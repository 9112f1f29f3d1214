/*
 * Loops over a replaceable pread, which leaves the descriptor's own file offset alone.
 */
#include "dos/readio.h"

#include <cerrno>
#include <unistd.h>

ReadIo readio = {::read, ::pread};

bool preadall(int fd, void *buf, size_t n, off_t at)
{
    unsigned char *b = (unsigned char *)buf;
    while (n > 0) {
        ssize_t k = readio.pread(fd, b, n, at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            // End of file sets no errno, so one is supplied.
            if (k == 0) errno = ENODATA;
            return false;
        }
        b += k;
        n -= (size_t)k;
        at += k;
    }
    return true;
}
