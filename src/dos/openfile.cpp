#include "dos/openfile.h"

#include "dos/dfile.h"
#include "dos/dospath.h"
#include "run/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

// Why dopen refused a file that exists: what it is instead of a file.
static const char *what(const char *path)
{
    std::string real;
    struct stat st;
    if (!dospath(path, real) || stat(real.c_str(), &st) != 0) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
    return nullptr;
}

dfile *openfile(const char *path, const char *mode)
{
    dfile *f = dopen(path, mode);
    if (f) return f;
    int err = errno;
    if (err == ELOOP && (mode[0] != 'r' || std::strchr(mode, '+'))) {
        warn("quillon: %s is a symbolic link; Quillon does not write through links\n", path);
        return nullptr;
    }
    const char *why = err == EINVAL ? what(path) : nullptr;
    warn("quillon: %s: %s\n", path, why ? why : std::strerror(err));
    return nullptr;
}
