#include "base/dirs.h"

#include <cerrno>
#include <fcntl.h>

std::string dirof(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool syncdir(const std::string &real, int (*sync)(int))
{
    int fd = open(dirof(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = sync(fd) == 0;
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}
