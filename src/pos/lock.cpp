#include "pos/lock.h"

#include "base/say.h"
#include "dos/dospath.h"
#include "os/os.h"

#include <cerrno>
#include <cstring>
#include <string>

// The descriptor that holds this run's lock, or -1.
static int held = -1;

int lockbase(const char *cfgname)
{
    std::string real;
    if (!dospath(cfgname, real)) return lock_none;
    FileInfo fi;
    int fd = os.open(real.c_str(), os_read, 0, &fi);
    if (fd < 0) return lock_none;
    if (fi.kind != file_regular) {
        os.close(fd);
        return lock_none;
    }
    if (os.runlock(fd) == 0) {
        // The descriptor stays open, as the lock lasts to the end; the one that held the lock
        // on the file before (a BASE.cfg replaced under a follow) lets go of it now.
        if (held >= 0) os.close(held);
        held = fd;
        return lock_held;
    }
    int err = errno;
    os.close(fd);
    if (err == EWOULDBLOCK) return lock_taken;
    warn("quillon: %s cannot be locked (%s); going on without the lock\n", cfgname,
         std::strerror(err));
    return lock_none;
}
