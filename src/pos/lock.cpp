#include "pos/lock.h"

#include "base/say.h"
#include "base/seams.h"
#include "dos/dospath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The descriptor that holds this run's lock, or -1.
static int held = -1;

int lockbase(const char *cfgname)
{
    std::string real;
    if (!dospath(cfgname, real)) return lock_none;
    int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return lock_none;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return lock_none;
    }
    int r;
    do r = lockio.flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0) {
        // The descriptor stays open, as the lock lasts to the end; the one that held the lock
        // on the file before (a BASE.cfg replaced under a follow) lets go of it now.
        if (held >= 0) close(held);
        held = fd;
        return lock_held;
    }
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return lock_taken;
    warn("quillon: %s cannot be locked (%s); going on without the lock\n", cfgname,
         std::strerror(err));
    return lock_none;
}
