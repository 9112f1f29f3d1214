#include "dos/openfile.h"

#include "dos/dfile.h"
#include "dos/dospath.h"
#include "run/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// The cause of a failed open on standard error, with the Linux path tried after the DOS
// path when the two differ.
static void tellcause(const char *path, const char *mode, int err)
{
    if (err == ELOOP && (mode[0] != 'r' || std::strchr(mode, '+'))) {
        warn("quillon: %s is a symbolic link; Quillon does not write through links\n", path);
        return;
    }
    const char *why = err == EINVAL ? what(path) : nullptr;
    std::string real;
    if (dospath(path, real) && real != path)
        warn("quillon: %s (%s): %s\n", path, real.c_str(), why ? why : std::strerror(err));
    else
        warn("quillon: %s: %s\n", path, why ? why : std::strerror(err));
}

dfile *openfile(const char *path, const char *mode)
{
    dfile *f = dopen(path, mode);
    if (f) return f;
    tellcause(path, mode, errno);
    return nullptr;
}

// 0 when a file could be created at path: its directory exists and may be written; else
// why not.
static int roomfor(const char *path)
{
    std::string real;
    if (!dospath(path, real)) return errno;
    size_t slash = real.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool probefile(const char *path, const char *mode)
{
    char never[8];
    std::snprintf(never, sizeof never, "%sn", mode);
    dfile *f = dopen(path, never);
    int err = errno;
    if (f) {
        dclose(f);
        return true;
    }
    if (err == ENOENT && mode[0] == 'a' && (err = roomfor(path)) == 0) return true;
    tellcause(path, mode, err);
    return false;
}
