#include "pos/replace.h"

#include "base/dirs.h"
#include "base/wholeio.h"
#include "dos/dospath.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool replacefile(const char *name, const std::string &bytes)
{
    std::string real;
    if (!dospath(name, real)) return false;
    // One fixed name: runs of one base take turns under its lock, and a crash's leftover is
    // simply written over by the next run.
    std::string tmp = real + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = writeall(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), real.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = err;
        return false;
    }
    return syncdir(real);
}
