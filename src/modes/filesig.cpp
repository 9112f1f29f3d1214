#include "modes/filesig.h"

#include "dos/dospath.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

static FileSig fromstat(const struct stat &st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, 0};
}

static FileSig missing()
{
    FileSig s = {};
    s.err = errno;
    return s;
}

FileSig sigof(const char *dos)
{
    std::string real;
    return dospath(dos, real) ? sigofreal(real.c_str()) : missing();
}

FileSig sigofreal(const char *real)
{
    struct stat st;
    return stat(real, &st) == 0 ? fromstat(st) : missing();
}

FileSig sigoffd(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? fromstat(st) : missing();
}

bool sameinode(const FileSig &a, const FileSig &b)
{
    return a.there && b.there && a.dev == b.dev && a.ino == b.ino;
}

bool samesig(const FileSig &a, const FileSig &b)
{
    if (!a.there || !b.there) return a.there == b.there;
    return sameinode(a, b) && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}
