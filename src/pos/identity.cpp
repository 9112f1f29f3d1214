#include "pos/identity.h"

#include "base/crc.h"
#include "base/dirs.h"
#include "base/seams.h"
#include "base/wholeio.h"
#include "dos/dospath.h"
#include "pos/keptbytes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool takeid(int fd, off_t pos, LogId &id)
{
    struct stat st;
    if (readio.fstat(fd, &st) != 0) return false;
    if (pos < 0 || st.st_size < pos) {
        errno = ENODATA;
        return false;
    }
    size_t n = pos < idspan ? (size_t)pos : (size_t)idspan;
    id.dev = (uint64_t)st.st_dev;
    id.ino = (uint64_t)st.st_ino;
    unsigned char buf[idspan];
    if (!preadall(fd, buf, n, 0)) return false;
    id.head = crc32(buf, n);
    if (!preadall(fd, buf, n, pos - (off_t)n)) return false;
    id.tail = crc32(buf, n);
    id.nkept = n < keptspan ? (unsigned)n : (unsigned)keptspan;
    std::memcpy(id.kept, buf + n - id.nkept, id.nkept);
    return true;
}

static bool samecontent(const LogId &a, const LogId &b)
{
    return a.head == b.head && a.tail == b.tail;
}

// Whether st is the file p was taken in.
static bool isof(const struct stat &st, const LogPos &p)
{
    return (uint64_t)st.st_dev == p.id.dev && (uint64_t)st.st_ino == p.id.ino;
}

logfate bycontent(int fd, const LogPos &p)
{
    LogId id;
    if (takeid(fd, p.pos, id)) return samecontent(id, p.id) ? log_same : log_other;
    return errno == ENODATA ? log_other : log_unread;
}

// The entry of dir that is the file p was taken in, with its content at p.pos unchanged.
static bool findold(const std::string &dir, const LogPos &p, std::string &oldpath)
{
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (struct dirent *e = readdir(d)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!isof(st, p)) continue;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        found = bycontent(fd, p) == log_same;
        close(fd);
        if (found) {
            oldpath = path;
            break;
        }
    }
    closedir(d);
    return found;
}

bool isfileof(int fd, const LogPos &p)
{
    struct stat st;
    return fstat(fd, &st) == 0 && isof(st, p);
}

// What content says of fd, the file p was taken in or the log where that file is nowhere:
// the checksums at p.pos; when they no longer agree, the last bytes taken, found once.
static logfate bycontentorkept(int fd, const LogPos &p, off_t &keptat)
{
    logfate f = bycontent(fd, p);
    if (f != log_other || p.id.nkept == 0) return f;
    off_t at = 0;
    switch (findkept(fd, p.id.kept, p.id.nkept, at)) {
    case kept_once: keptat = at; return log_trimmed;
    case kept_unread: return log_unread;
    default: return log_other;
    }
}

logfate decidelog(int fd, const std::string &logpath, const LogPos &p, std::string &oldpath,
                  off_t &keptat)
{
    struct stat now;
    if (readio.fstat(fd, &now) != 0) return log_unread;
    bool samefile = isof(now, p);
    // The file first: after a rotation the old log is beside the new one, which may well
    // begin with the very bytes the old one held before the position (a banner line).
    if (!samefile && findold(dirof(logpath), p, oldpath)) return log_rotated;
    // Content decides only where the file itself is nowhere to be found: a copy put in its
    // place, a share that renumbered its files. A position at 0 has no bytes to compare.
    if (!samefile && p.pos == 0) return log_other;
    return bycontentorkept(fd, p, keptat);
}
