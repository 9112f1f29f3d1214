#include "pos/identity.h"

#include "base/crc.h"
#include "base/dirs.h"
#include "base/wholeio.h"
#include "dos/dospath.h"
#include "os/os.h"
#include "pos/keptbytes.h"

#include <algorithm>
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
    id.mtime = (uint64_t)fi.mtime;
    return true;
}

// Device and inode are not compared, so the same bytes under a new inode still match.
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

// A regular file of the directories a decision looks at.
struct Entry {
    std::string path, name;
    FileInfo st;
};

// The regular files of dir, added to out unless dir is one of seen (a directory named twice).
static void listdir(const std::string &dir, std::vector<FileId> &seen, std::vector<Entry> &out)
{
    FileInfo di;
    if (dir.empty() || os.pathinfo(dir.c_str(), di) != 0) return;
    for (const FileId &s : seen)
        if (s.dev == di.id.dev && s.ino == di.id.ino) return;
    seen.push_back(di.id);
    std::vector<std::string> names;
    if (!os.listdir(dir.c_str(), names)) return;
    for (const std::string &name : names) {
        Entry en = {dir + "/" + name, name, {}};
        if (os.pathinfo(en.path.c_str(), en.st) == 0 && en.st.kind == file_regular)
            out.push_back(en);
    }
}

// The files of the log's directory and of rotdir, in the order of their paths.
static std::vector<Entry> listfiles(const std::string &logpath, const std::string &rotdir)
{
    std::vector<Entry> files;
    std::vector<FileId> seen;
    listdir(dirof(logpath), seen, files);
    listdir(rotdir, seen, files);
    std::sort(files.begin(), files.end(),
              [](const Entry &a, const Entry &b) { return a.path < b.path; });
    return files;
}

static int openread(const std::string &path)
{
    return os.open(path.c_str(), os_read, 0, nullptr);
}

static bool sameinode(const FileInfo &a, const FileInfo &b)
{
    return a.id.dev == b.id.dev && a.id.ino == b.id.ino;
}

// Whether the open file fd holds what the log held at p: its checksums at p.pos, and the last
// bytes taken right before it.
static bool holds(int fd, const LogPos &p)
{
    if (bycontent(fd, p) != log_same) return false;
    unsigned char buf[keptspan];
    unsigned n = p.id.nkept < (unsigned)keptspan ? p.id.nkept : (unsigned)keptspan;
    return preadall(fd, buf, n, p.pos - (int64_t)n) && std::memcmp(buf, p.id.kept, n) == 0;
}

static bool holdsat(const std::string &path, const LogPos &p)
{
    int fd = openread(path);
    if (fd < 0) return false;
    bool ok = holds(fd, p);
    os.close(fd);
    return ok;
}

// Whether the bytes of the open file a from afrom and of b from bfrom agree as far as both
// go: the one goes on with the other. False also when either cannot be read.
static bool goeson(int a, int64_t afrom, int b, int64_t bfrom)
{
    FileInfo sa, sb;
    if (os.fdinfo(a, sa) != 0 || os.fdinfo(b, sb) != 0) return false;
    int64_t n = std::min(sa.size - afrom, sb.size - bfrom);
    unsigned char x[1 << 14], y[1 << 14];
    for (int64_t at = 0; at < n;) {
        size_t k = (size_t)std::min<int64_t>(n - at, sizeof x);
        if (!preadall(a, x, k, afrom + at) || !preadall(b, y, k, bfrom + at)) return false;
        if (std::memcmp(x, y, k) != 0) return false;
        at += (int64_t)k;
    }
    return true;
}

static bool goesonat(const std::string &path, int64_t from, int fd, int64_t fdfrom)
{
    int a = openread(path);
    if (a < 0) return false;
    bool ok = goeson(a, from, fd, fdfrom);
    os.close(a);
    return ok;
}

// Whether the bytes of the open file a from from on are a beginning of those of b from the
// same offset: a copy of b taken at some moment since from.
static bool beginsof(int a, int b, int64_t from)
{
    FileInfo sa, sb;
    return os.fdinfo(a, sa) == 0 && os.fdinfo(b, sb) == 0 && sa.size <= sb.size &&
           goeson(a, from, b, from);
}

static bool beginsofpaths(const std::string &a, const std::string &b, int64_t from)
{
    int fa = openread(a), fb = openread(b);
    bool ok = fa >= 0 && fb >= 0 && beginsof(fa, fb, from);
    if (fa >= 0) os.close(fa);
    if (fb >= 0) os.close(fb);
    return ok;
}

// The file of files that is the one p was taken in, other than the file now at the path,
// with its content at p.pos unchanged; nullptr when there is none.
static const Entry *findold(const std::vector<Entry> &files, const FileInfo &now, const LogPos &p)
{
    for (const Entry &e : files)
        if (isof(e.st, p) && !sameinode(e.st, now) && holdsat(e.path, p)) return &e;
    return nullptr;
}

// A copy of the log p was taken in: a file of files, neither the one at the path nor p's own,
// modified since p was saved, that holds what the log held at p. The longest, then the first
// by path; nullptr for none. A position at 0 holds nothing that could tell a copy, and the
// logs rotated before the save, which may begin as this one did (a banner), are older.
static const Entry *findcopy(const std::vector<Entry> &files, const FileInfo &now, const LogPos &p)
{
    const Entry *best = nullptr;
    if (p.pos == 0 || p.id.mtime == 0) return nullptr;
    for (const Entry &e : files) {
        if (sameinode(e.st, now) || isof(e.st, p) || e.st.size < p.pos) continue;
        if ((uint64_t)e.st.mtime < p.id.mtime) continue;
        if (best && e.st.size <= best->st.size) continue;
        if (holdsat(e.path, p)) best = &e;
    }
    return best;
}

// Whether the file at path is compressed: by its name, or by its first bytes.
static bool compressed(const std::string &path)
{
    for (const char *ext : {".gz", ".bz2", ".xz", ".zst", ".Z", ".lz4"})
        if (path.ends_with(ext)) return true;
    unsigned char b[6] = {};
    int fd = openread(path);
    if (fd < 0) return false;
    ptrdiff_t n = os.read(fd, b, sizeof b);
    os.close(fd);
    return (n >= 2 && b[0] == 0x1f && b[1] == 0x8b) || (n >= 3 && std::memcmp(b, "BZh", 3) == 0) ||
           (n >= 6 && std::memcmp(b,
                                  "\xfd"
                                  "7zXZ\0",
                                  6) == 0) ||
           (n >= 4 && std::memcmp(b, "\x28\xb5\x2f\xfd", 4) == 0);
}

// The logs rotated after p's save, oldest first, into plan.between, and the compressed ones
// into plan.packed: files named as the log is with a dot or a dash and more, modified since
// the log was at the save, neither the log at the path (fd) nor p's file nor plan.rest, nor
// a copy of p's log (what it held at p and its rest, or a beginning of the log at the path).
// Nothing without the save's modification time: the clock of another file system proves nothing.
static void findbetween(const std::vector<Entry> &files, const std::string &logpath, int fd,
                        const FileInfo &now, const LogPos &p, LogPlan &plan)
{
    plan.between.clear();
    plan.packed.clear();
    if (p.id.mtime == 0) return;
    std::string base = logpath.substr(logpath.rfind('/') + 1);
    std::vector<const Entry *> found;
    for (const Entry &e : files) {
        const std::string &n = e.name;
        if (n.size() <= base.size() + 1 || !n.starts_with(base) ||
            (n[base.size()] != '.' && n[base.size()] != '-'))
            continue;
        if (sameinode(e.st, now) || isof(e.st, p) || e.path == plan.rest) continue;
        if (e.st.id.dev == p.late.dev && e.st.id.ino == p.late.ino) continue;
        uint64_t m = (uint64_t)e.st.mtime;
        if (compressed(e.path)) {
            // Compressing keeps the time the log was last written.
            if (m >= p.id.mtime) plan.packed.push_back(e.path);
            continue;
        }
        // A time equal to the save's is later: a clock's tick may hold both. The log taken
        // last before the save, which may share that tick, is p.late.
        if (m < p.id.mtime) continue;
        // A copy of p's log holds what it held at p and goes on as its rest does; a log that
        // merely begins as it did (a banner) goes on otherwise.
        if (p.pos > 0 && holdsat(e.path, p) &&
            (plan.rest.empty() || beginsofpaths(e.path, plan.rest, p.pos)))
            continue;
        if (e.st.size <= now.size && goesonat(e.path, 0, fd, 0)) continue;
        found.push_back(&e);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry *a, const Entry *b) { return a->st.mtime < b->st.mtime; });
    for (const Entry *e : found) plan.between.push_back(e->path);
}

int isfileof(int fd, const LogPos &p)
{
    FileInfo fi;
    if (os.fdinfo(fd, fi) != 0) return -1;
    return isof(fi, p);
}

// The last bytes taken in fd: kept_once with at, or kept_none, kept_twice, kept_unread.
static int kept(int fd, const LogPos &p, int64_t &at)
{
    if (p.id.nkept == 0) return kept_none;
    return findkept(fd, p.id.kept, p.id.nkept, at);
}

// The file at the path is p's own, no longer holding at p.pos what it held: trimmed or
// edited in place when the last bytes taken are found once; cut after a copy was taken
// (copytruncate) when a copy is found; else another log.
static logfate changedinplace(int fd, const std::vector<Entry> &files, const FileInfo &now,
                              const LogPos &p, LogPlan &plan)
{
    int64_t at = 0;
    switch (kept(fd, p, at)) {
    case kept_once: plan.keptat = at; return log_trimmed;
    case kept_unread: return log_unread;
    }
    const Entry *copy = findcopy(files, now, p);
    if (!copy) return log_other;
    plan.rest = copy->path;
    return log_copied;
}

// The file at the path is p's own and holds at p.pos what it held; but it may have been
// copied and cut and have grown again with the same first bytes (a banner): a copy whose
// bytes after p.pos are not a beginning of the log's is the log before the cut.
static logfate unchanged(int fd, const std::vector<Entry> &files, const std::string &logpath,
                         const FileInfo &now, const LogPos &p, LogPlan &plan)
{
    const Entry *copy = findcopy(files, now, p);
    if (!copy && p.pos == 0) {
        // A position at 0 tells no copy by content: one made since (a log named as this one
        // is, modified after the save, that is no beginning of it) is the log before the cut.
        findbetween(files, logpath, fd, now, p, plan);
        if (plan.between.empty()) return log_same;
        plan.rest = plan.between[0];
        return log_copied;
    }
    if (!copy) return log_same;
    int c = openread(copy->path);
    bool sysops = c >= 0 && beginsof(c, fd, p.pos);
    if (c >= 0) os.close(c);
    if (c < 0 || sysops) return log_same;
    plan.rest = copy->path;
    return log_copied;
}

// Another file is at the path: the old one found beside it, or a copy of it, gives the rest;
// the last bytes taken, found once in the log at the path at a lower offset than they had,
// make it the same log trimmed at its head (a trim that kept a backup), taken after them and
// without the old file's rest when it goes on with that.
static logfate replaced(int fd, const std::vector<Entry> &files, const FileInfo &now,
                        const LogPos &p, LogPlan &plan)
{
    const Entry *old = findold(files, now, p);
    if (!old) {
        // Content decides where the file is nowhere to be found: a share that renumbered
        // its files. A position at 0 has no bytes to compare.
        if (p.pos > 0) {
            logfate f = bycontent(fd, p);
            if (f != log_other) return f;
        }
        old = findcopy(files, now, p);
    }
    int64_t at = 0;
    int k = p.pos > 0 ? kept(fd, p, at) : kept_none;
    if (k == kept_unread) return log_unread;
    int64_t had = p.pos - (int64_t)p.id.nkept;
    if (k == kept_once && (at < had || !old)) {
        plan.keptat = at;
        if (old && !goesonat(old->path, p.pos, fd, at + (int64_t)p.id.nkept)) plan.rest = old->path;
        return log_trimmed;
    }
    if (!old) {
        plan.gone = true;
        return log_other;
    }
    plan.rest = old->path;
    return isof(old->st, p) ? log_rotated : log_copied;
}

logfate decidelog(int fd, const std::string &logpath, const std::string &rotdir, const LogPos &p,
                  LogPlan &plan)
{
    plan = {};
    FileInfo now;
    if (os.fdinfo(fd, now) != 0) return log_unread;
    logfate f = isof(now, p) ? bycontent(fd, p) : log_other;
    // A log cut and grown again agrees at a position past the first 4 KiB only where both
    // checksums' bytes came back unchanged, which a log does not do: the directory is not
    // read for every look of a follow.
    if (f == log_same && p.pos > idspan) return f;
    if (f == log_unread) return f;
    std::vector<Entry> files = listfiles(logpath, rotdir);
    if (isof(now, p)) {
        if (f == log_same)
            f = unchanged(fd, files, logpath, now, p, plan);
        else if (f == log_other)
            f = changedinplace(fd, files, now, p, plan);
    } else {
        f = replaced(fd, files, now, p, plan);
    }
    if (f == log_rotated || f == log_copied || f == log_other)
        findbetween(files, logpath, fd, now, p, plan);
    return f;
}

bool findbyid(const std::string &logpath, const std::string &rotdir, uint64_t dev, uint64_t ino,
              std::string &path)
{
    for (const Entry &e : listfiles(logpath, rotdir))
        if (e.st.id.dev == dev && e.st.id.ino == ino) {
            path = e.path;
            return true;
        }
    return false;
}
