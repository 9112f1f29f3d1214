/*
 * Turns a path or an open descriptor into a signature that the two comparisons test.
 */
#include "modes/filesig.h"

#include "dos/dospath.h"

#include <cerrno>
#include <string>

static FileSig fromfile(const FileInfo &fi)
{
    return {true, fi.id, fi.size, fi.mtime, 0};
}

static FileSig missing()
{
    // Reads errno, so it must run directly after the call that failed.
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
    FileInfo fi;
    return os.pathinfo(real, fi) == 0 ? fromfile(fi) : missing();
}

FileSig sigoffd(int fd)
{
    FileInfo fi;
    return os.fdinfo(fd, fi) == 0 ? fromfile(fi) : missing();
}

bool sameinode(const FileSig &a, const FileSig &b)
{
    // Without the there tests, two missing files would match on their zeroed ids.
    return a.there && b.there && a.id.dev == b.id.dev && a.id.ino == b.id.ino;
}

bool samesig(const FileSig &a, const FileSig &b)
{
    // Two missing files count as unchanged, whatever their causes.
    if (!a.there || !b.there) return a.there == b.there;
    return sameinode(a, b) && a.size == b.size && a.mtime == b.mtime;
}
