#include "dos/openfile.h"

#include "dos/dfile.h"
#include "dos/dospath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

// Why the file may not be opened so, or nullptr. A missing file is left to the open.
static const char *refused(const char *path, const char *mode)
{
    std::string real;
    struct stat st;
    if (!dospath(path, real) || stat(real.c_str(), &st) != 0) return nullptr;
    bool readonly = mode[0] == 'r' && !std::strchr(mode, '+');
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
    if (readonly) return "a device, not a file";
    return nullptr;
}

dfile *openfile(const char *path, const char *mode)
{
    const char *why = refused(path, mode);
    if (why) {
        std::fprintf(stderr, "quillon: %s: %s\n", path, why);
        return nullptr;
    }
    dfile *f = dopen(path, mode);
    if (!f) std::fprintf(stderr, "quillon: %s: %s\n", path, std::strerror(errno));
    return f;
}
