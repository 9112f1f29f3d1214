#include "pos/identity.h"

#include "base/crc.h"
#include "base/dirs.h"
#include "base/wholeio.h"
#include "dos/dospath.h"
#include "os/os.h"
#include "pos/keptbytes.h"

#include <cerrno>
#include <cstring>
#include <vector>

bool takeid(int fd, int64_t pos, LogId &id)
{
    FileInfo fi;
    if (os.fdinfo(fd, fi) != 0) return false;
    if (pos < 0 || fi.size < pos) {
        errno = ENODATA;
        return false;
    }
    size_t n = pos < idspan ? (size_t)pos : (size_t)idspan;
    id.dev = fi.id.dev;
    id.ino = fi.id.ino;
    unsigned char buf[idspan];
    if (!preadall(fd, buf, n, 0)) return false;
    id.head = crc32(buf, n);
    if (!preadall(fd, buf, n, pos - (int64_t)n)) return false;
    id.tail = crc32(buf, n);
    id.nkept = n < keptspan ? (unsigned)n : (unsigned)keptspan;
    std::memcpy(id.kept, buf + n - id.nkept, id.nkept);
    return true;
}

static bool samecontent(const LogId &a, const LogId &b)
{
    return a.head == b.head && a.tail == b.tail;
}

// Whether fi is the file p was taken in.
static bool isof(const FileInfo &fi, const LogPos &p)
{
    return fi.id.dev == p.id.dev && fi.id.ino == p.id.ino;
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
    std::vector<std::string> names;
    if (!os.listdir(dir.c_str(), names)) return false;
    for (const std::string &name : names) {
        std::string path = dir + "/" + name;
        FileInfo fi;
        if (os.pathinfo(path.c_str(), fi) != 0 || fi.kind != file_regular) continue;
        if (!isof(fi, p)) continue;
        int fd = os.open(path.c_str(), os_read, 0, nullptr);
        if (fd < 0) continue;
        bool found = bycontent(fd, p) == log_same;
        os.close(fd);
        if (found) {
            oldpath = path;
            return true;
        }
    }
    return false;
}

int isfileof(int fd, const LogPos &p)
{
    FileInfo fi;
    if (os.fdinfo(fd, fi) != 0) return -1;
    return isof(fi, p);
}

// What content says of fd, the file p was taken in or the log where that file is nowhere:
// the checksums at p.pos; when they no longer agree, the last bytes taken, found once.
static logfate bycontentorkept(int fd, const LogPos &p, int64_t &keptat)
{
    logfate f = bycontent(fd, p);
    if (f != log_other || p.id.nkept == 0) return f;
    int64_t at = 0;
    switch (findkept(fd, p.id.kept, p.id.nkept, at)) {
    case kept_once: keptat = at; return log_trimmed;
    case kept_unread: return log_unread;
    default: return log_other;
    }
}

logfate decidelog(int fd, const std::string &logpath, const LogPos &p, std::string &oldpath,
                  int64_t &keptat)
{
    FileInfo now;
    if (os.fdinfo(fd, now) != 0) return log_unread;
    bool samefile = isof(now, p);
    // The file first: after a rotation the old log is beside the new one, which may well
    // begin with the very bytes the old one held before the position (a banner line).
    if (!samefile && findold(dirof(logpath), p, oldpath)) return log_rotated;
    // Content decides only where the file itself is nowhere to be found: a copy put in its
    // place, a share that renumbered its files. A position at 0 has no bytes to compare.
    if (!samefile && p.pos == 0) return log_other;
    return bycontentorkept(fd, p, keptat);
}
