/*
 * Opens the parent directory of a path just long enough to sync it.
 */
#include "dos/syncdir.h"

#include "dos/dospath.h"

#include <cerrno>
#include <fcntl.h>

bool syncdir(const std::string &real, int (*sync)(int))
{
    int fd = open(dirof(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = sync(fd) == 0;
    // close may overwrite the errno that sync left.
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}
