#include "dos/dosopen.h"

#include "dos/dospath.h"

#include <cerrno>
#include <cstring>
#include <string>

bool dosmode(const char *mode, int &how, bool &text)
{
    bool plus = std::strchr(mode, '+') != nullptr;
    text = std::strchr(mode, 'b') == nullptr;
    switch (*mode) {
    case 'r': how = plus ? os_readwrite : os_read; break;
    case 'w': how = (plus ? os_readwrite : os_write) | os_create | os_truncate; break;
    case 'a': how = (plus ? os_readwrite : os_write) | os_create | os_append; break;
    default: return false;
    }
    if (std::strchr(mode, 'n')) how &= ~os_create;
    return true;
}

// Why the file fi cannot be opened as how says, as an errno, or 0 when it can: never a
// directory, a FIFO or a socket (they would keep the run waiting); a file opened only for
// reading must be a regular one, since a device would never end; a device may be written to.
static int refusal(const FileInfo &fi, int how)
{
    if (fi.kind == file_dir) return EISDIR;
    if (fi.kind == file_fifo) return ESPIPE;
    if (fi.kind == file_socket) return ENXIO;
    return (how & os_way) != os_read || fi.kind == file_regular ? 0 : ENODEV;
}

// Closes fd after a failed open, keeping the errno of the failure.
static int refuse(int fd, int err)
{
    os.close(fd);
    errno = err;
    return -1;
}

// A file written is not reached through a symbolic link as its last component, so that a
// link cannot make a run append to, truncate or create another file; a link to a character
// device (/dev/null, a terminal) is followed. The device is checked on the descriptor
// opened, so a link changed meanwhile is refused too. ELOOP for a refused link.
static int openwritten(const std::string &real, int how, FileInfo &fi)
{
    int fd = os.open(real.c_str(), how | os_nofollow, 0666, &fi);
    if (fd >= 0 || errno != ELOOP) return fd;
    if (os.pathinfo(real.c_str(), fi) == 0 && fi.kind == file_device) {
        fd = os.open(real.c_str(), how & ~(os_create | os_truncate), 0, &fi);
        if (fd >= 0 && fi.kind == file_device) return fd;
        if (fd >= 0) os.close(fd);
    }
    errno = ELOOP;
    return -1;
}

int dosopen(const char *path, const char *mode, FileInfo &fi)
{
    int how;
    bool text;
    if (!dosmode(mode, how, text)) {
        errno = EINVAL;
        return -1;
    }
    std::string real;
    if (!dospath(path, real)) return -1;
    int fd =
        (how & os_way) == os_read ? os.open(real.c_str(), how, 0, &fi) : openwritten(real, how, fi);
    if (fd < 0) return -1;
    if (int err = refusal(fi, how)) return refuse(fd, err);
    return fd;
}
