#include "dos/dosopen.h"

#include "dos/dospath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

bool dosmode(const char *mode, int &flags, bool &text)
{
    bool plus = std::strchr(mode, '+') != nullptr;
    text = std::strchr(mode, 'b') == nullptr;
    switch (*mode) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
    }
    if (std::strchr(mode, 'n')) flags &= ~O_CREAT;
    return true;
}

// Why the file st cannot be opened with flags, as an errno, or 0 when it can: never a
// directory, a FIFO or a socket (they would keep the run waiting); a file opened only for
// reading must be a regular one, since a device would never end; a device may be written to.
static int refusal(const struct stat &st, int flags)
{
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISFIFO(st.st_mode)) return ESPIPE;
    if (S_ISSOCK(st.st_mode)) return ENXIO;
    return (flags & O_ACCMODE) != O_RDONLY || S_ISREG(st.st_mode) ? 0 : ENODEV;
}

// Closes fd after a failed open, keeping the errno of the failure.
static int refuse(int fd, int err)
{
    close(fd);
    errno = err;
    return -1;
}

// A file written is not reached through a symbolic link as its last component, so that a
// link cannot make a run append to, truncate or create another file; a link to a character
// device (/dev/null, a terminal) is followed. The device is checked on the descriptor
// opened, so a link changed meanwhile is refused too. ELOOP for a refused link.
static int openwritten(const std::string &real, int how)
{
    int fd = open(real.c_str(), how | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != ELOOP) return fd;
    struct stat st;
    if (stat(real.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        fd = open(real.c_str(), how & ~(O_CREAT | O_TRUNC));
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return fd;
        if (fd >= 0) close(fd);
    }
    errno = ELOOP;
    return -1;
}

int dosopen(const char *path, const char *mode, struct stat &st)
{
    int flags;
    bool text;
    if (!dosmode(mode, flags, text)) {
        errno = EINVAL;
        return -1;
    }
    std::string real;
    if (!dospath(path, real)) return -1;
    int how = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = (flags & O_ACCMODE) == O_RDONLY ? open(real.c_str(), how) : openwritten(real, how);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0) return refuse(fd, errno);
    if (int err = refusal(st, flags)) return refuse(fd, err);
    if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0) return refuse(fd, errno);
    return fd;
}
