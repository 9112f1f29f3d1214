#include "dos/openfile.h"

#include "base/dirs.h"
#include "base/say.h"
#include "dos/dfile.h"
#include "dos/dosopen.h"
#include "dos/dospath.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// The cause of a failed open in the run's words: dopen's refusals say what the path names
// instead of a file.
static const char *cause(int err)
{
    if (err == ESPIPE) return "a FIFO, not a file";
    if (err == ENODEV) return "a device, not a file";
    return std::strerror(err);
}

// A failed open: the cause on standard error, with the Linux path tried after the DOS path
// when the two differ, then fail on the screen.
__attribute__((format(printf, 4, 0))) static void openfailed(const char *path, const char *mode,
                                                             int err, const char *fail)
{
    std::string real;
    if (err == ELOOP && (*mode != 'r' || std::strchr(mode, '+')))
        warn("quillon: %s is a symbolic link; Quillon does not write through links\n", path);
    else if (dospath(path, real) && real != path)
        warn("quillon: %s (%s): %s\n", path, real.c_str(), cause(err));
    else
        warn("quillon: %s: %s\n", path, cause(err));
    say(fail, path);
}

dfile *openfile(const char *path, const char *mode, const char *fail)
{
    dfile *f = dopen(path, mode);
    if (f) return f;
    openfailed(path, mode, errno, fail);
    return nullptr;
}

int openfd(const char *path, const char *mode, const char *fail, FileInfo &fi)
{
    int fd = dosopen(path, mode, fi);
    if (fd >= 0) return fd;
    openfailed(path, mode, errno, fail);
    return -1;
}

// 0 when a file could be created at path: its directory exists and may be written; else
// why not.
static int creatable(const char *path)
{
    std::string real;
    if (!dospath(path, real)) return errno;
    std::string dir = dirof(real);
    FileInfo fi;
    if (os.pathinfo(dir.c_str(), fi) != 0) return errno;
    if (fi.kind != file_dir) return ENOTDIR;
    return os.mayuse(dir.c_str(), may_write | may_enter) == 0 ? 0 : errno;
}

bool probefile(const char *path, const char *mode, const char *fail)
{
    char never[8];
    std::snprintf(never, sizeof never, "%sn", mode);
    FileInfo fi;
    int fd = dosopen(path, never, fi);
    int err = errno;
    if (fd >= 0) {
        os.close(fd);
        return true;
    }
    bool creates = *mode == 'a' && !std::strchr(mode, 'n');
    if (err == ENOENT && creates && (err = creatable(path)) == 0) return true;
    openfailed(path, mode, err, fail);
    return false;
}
