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
    if (r == 0) return lock_held; // the descriptor stays open: the lock lasts to the end
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return lock_taken;
    warn("quillon: %s cannot be locked (%s); going on without the lock\n", cfgname,
         std::strerror(err));
    return lock_none;
}
