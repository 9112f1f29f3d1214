#include "msgbase/area.h"

#include "base/bytes.h"
#include "base/say.h"
#include "base/seams.h"
#include "base/stop.h"
#include "base/wholeio.h"
#include "bbs/records.h"
#include "dos/dospath.h"
#include "dos/openfile.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// The most messages an area can hold: the index numbers them in 16 bits.
static const uint64_t maxmsgs = 65535;
// The furthest a header can point into the text file: startpos and mlength are 32-bit.
static const uint64_t maxtext = 0xFFFFFFFFu;

void writefail(const char *path, int err)
{
    say("Error Writing %s\n", path);
    warn("quillon: %s: %s\n", path, std::strerror(err));
}

// Damage found at a file's end: nothing is posted into the area.
__attribute__((format(printf, 2, 3))) static void damaged(const char *path, const char *fmt, ...)
{
    char what[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    say("Error Writing %s\n", path);
    warn("quillon: %s; nothing was posted\n", what);
}

static bool exists(const char *path)
{
    std::string real;
    struct stat st;
    return dospath(path, real) && stat(real.c_str(), &st) == 0;
}

void areamodes(bool create, const char *modes[3])
{
    // Every write appends, wherever another program has moved the end meanwhile. The files
    // are read as well: the last header and the index's entries of the area are checked
    // before appending, and each text record and header is read back after it.
    modes[0] = modes[1] = modes[2] = create ? "a+b" : "a+bn";
}

// Opens one file of the area with the mode; create: mode "@".
static bool openone(AreaFile &af, const char *path, bool create, const char *mode)
{
    af = {};
    af.path = path;
    af.created = create && !exists(path);
    struct stat st;
    af.fd = openfd(path, mode, "Error Opening %s\n", st);
    return af.fd >= 0;
}

bool openarea(const HostSetup &hs, bool create, Area &a)
{
    a = {};
    const char *modes[3];
    areamodes(create, modes);
    if (openone(a.hdr, hs.msghdr, create, modes[0]) &&
        openone(a.txt, hs.msgtxt, create, modes[1]) && openone(a.fst, hs.msgfst, create, modes[2]))
        return true;
    closearea(a, false);
    return false;
}

static volatile sig_atomic_t rang;
static void ring(int)
{
    rang = 1;
}

// What this look has said already: a wait for the lock that lasts, and an area whose file
// system has no locks. A follow says each again in a later look.
static bool saidwait, saidnolock;

void arealook()
{
    saidwait = saidnolock = false;
}

// Waits for the lock with a timer ticking every second, so that a wait that lasts says so
// and a stop asked is seen within a second (the stop's own signal restarts the wait).
static int waitlock(int fd, struct flock &l, const char *path, bool canstop)
{
    struct sigaction tick = {}, old;
    tick.sa_handler = ring; // without SA_RESTART, so that the tick ends the wait's call
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, &old);
    struct itimerval every = {{1, 0}, {1, 0}}, off = {};
    rang = 0;
    setitimer(ITIMER_REAL, &every, nullptr);
    int rc;
    while ((rc = lockio.setlk(fd, F_SETLKW, &l)) != 0 && errno == EINTR) {
        if (canstop && stopasked()) break;
        if (rang && !saidwait) {
            warn("quillon: waiting for the lock on %s, held by another program\n", path);
            saidwait = true;
        }
    }
    int err = errno;
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    errno = err;
    return rc;
}

int lockarea(Area &a, bool canstop)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    int fd = a.fst.fd;
    int rc = lockio.setlk(fd, F_SETLK, &l);
    if (rc != 0 && (errno == EACCES || errno == EAGAIN)) rc = waitlock(fd, l, a.fst.path, canstop);
    if (rc == 0) return area_locked;
    if (errno == EINTR) return area_stopped;
    // Where the filesystem has no locks the run posts without one, and says so.
    if (!saidnolock)
        warn("quillon: %s cannot be locked (%s); posting without the lock\n", a.fst.path,
             std::strerror(errno));
    saidnolock = true;
    return area_unlocked;
}

static bool measure(AreaFile &af)
{
    struct stat st;
    if (readio.fstat(af.fd, &st) != 0) {
        writefail(af.path, errno);
        return false;
    }
    af.type = st.st_mode & S_IFMT;
    af.len = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    return true;
}

// The last header's text inside the text file. A text file that is a device has no length
// to hold it against.
static bool lasttext(const Area &a)
{
    if (a.hdr.len < hdrsize || !S_ISREG(a.txt.type)) return true;
    unsigned char h[hdrsize];
    if (!preadall(a.hdr.fd, h, hdrsize, (off_t)(a.hdr.len - hdrsize))) {
        writefail(a.hdr.path, errno);
        return false;
    }
    uint32_t startpos = get32(h + hdr_startpos), mlength = get32(h + hdr_mlength);
    if ((uint64_t)startpos + mlength <= a.txt.len) return true;
    damaged(a.txt.path,
            "%s holds %llu bytes, but the last header of %s places its text at %u to %llu",
            a.txt.path, (unsigned long long)a.txt.len, a.hdr.path, startpos,
            (unsigned long long)startpos + mlength);
    return false;
}

// Takes the kind and length of each of the area's files that is open; one that is not (a
// file mode "@" would create) counts as an empty file. On failure prints it and gives false.
static bool measurearea(Area &a)
{
    for (AreaFile *af : {&a.hdr, &a.txt, &a.fst}) {
        if (af->fd >= 0 && !measure(*af)) return false;
        if (af->fd < 0) {
            af->type = S_IFREG;
            af->len = 0;
        }
    }
    return true;
}

// The bytes after the header file's whole headers, when they are a header that an
// interrupted post of Quillon's left: the kernel stops a write for a kill only where the
// file's pages meet, so the file ends at a page boundary; the bytes begin as every header
// Quillon writes does (no reply links) and, as far as they go, place a text of at least its
// zero byte inside the text file; and they stay as they are for a moment, so that no
// program is writing them now. 0 for a whole end and for bytes that are not such a header.
static uint64_t tornheader(const Area &a)
{
    size_t odd = (size_t)(a.hdr.len % hdrsize);
    long page = sysconf(_SC_PAGESIZE);
    if (odd == 0 || !S_ISREG(a.hdr.type) || page <= 0 || a.hdr.len % (uint64_t)page != 0) return 0;
    unsigned char h[hdrsize] = {}, again[hdrsize] = {};
    off_t at = (off_t)(a.hdr.len - odd);
    if (!preadall(a.hdr.fd, h, odd, at)) return 0;
    for (size_t i = 0; i < odd && i < hdr_startpos; i++)
        if (h[i] != 0) return 0;
    uint64_t startpos = get32(h + hdr_startpos), mlength = get32(h + hdr_mlength);
    if (odd >= hdr_startpos + 4 && startpos > a.txt.len) return 0;
    if (odd >= hdr_mlength + 4 && (mlength == 0 || startpos + mlength > a.txt.len)) return 0;
    struct timespec settle = {0, 50 * 1000 * 1000};
    nanosleep(&settle, nullptr);
    struct stat st;
    if (readio.fstat(a.hdr.fd, &st) != 0 || (uint64_t)st.st_size != a.hdr.len ||
        !preadall(a.hdr.fd, again, odd, at) || std::memcmp(h, again, odd) != 0)
        return 0;
    return odd;
}

// Cuts off, durably, a header that an interrupted post left at the header file's end; a
// dry run only says that it would.
static bool mendtorn(Area &a, bool dry)
{
    uint64_t odd = tornheader(a);
    if (odd == 0) return true;
    if (dry) {
        warn("quillon: %s ends in %llu bytes of a header that an interrupted post left; a run "
             "that posts cuts them off\n",
             a.hdr.path, (unsigned long long)odd);
        a.hdr.len -= odd;
        return true;
    }
    if (ftruncate(a.hdr.fd, (off_t)(a.hdr.len - odd)) != 0 || postio.datasync(a.hdr.fd) != 0) {
        writefail(a.hdr.path, errno);
        return false;
    }
    warn("quillon: %s ended in %llu bytes of a header that an interrupted post left; they "
         "were cut off\n",
         a.hdr.path, (unsigned long long)odd);
    a.hdr.len -= odd;
    return true;
}

// Checks the files at their ends, as measured: whole headers, whole index entries, the last
// header's text inside the text file, and room for one more message number and for a text
// record of mlength bytes after the last. On failure prints which and gives false.
static bool checkends(const Area &a, uint32_t mlength)
{
    if (uint64_t odd = a.hdr.len % hdrsize) {
        damaged(a.hdr.path, "%s ends in %llu bytes that are not a whole header", a.hdr.path,
                (unsigned long long)odd);
        return false;
    }
    if (uint64_t odd = a.fst.len % idxsize) {
        damaged(a.fst.path, "%s ends in %llu bytes that are not a whole index entry", a.fst.path,
                (unsigned long long)odd);
        return false;
    }
    return lasttext(a) && roomfor(a.hdr.path, a.txt.path, a.hdr.len / hdrsize, a.txt.len, mlength);
}

bool checkarea(Area &a, uint32_t mlength, bool dry)
{
    return measurearea(a) && mendtorn(a, dry) && checkends(a, mlength);
}

static const size_t idxblock = 4096; // index entries read at a time

bool checkindex(const Area &a, int16_t area)
{
    if (!S_ISREG(a.hdr.type) || !S_ISREG(a.fst.type)) return true;
    uint64_t count = a.hdr.len / hdrsize;
    unsigned char b[idxblock * idxsize];
    for (uint64_t at = 0; at < a.fst.len;) {
        size_t n = a.fst.len - at < sizeof b ? (size_t)(a.fst.len - at) : sizeof b;
        if (!preadall(a.fst.fd, b, n, (off_t)at)) {
            writefail(a.fst.path, errno);
            return false;
        }
        for (size_t k = 0; k + idxsize <= n; k += idxsize) {
            unsigned number = get16(b + k + idx_number);
            if ((int16_t)get16(b + k + idx_area) != area || number <= count) continue;
            damaged(a.fst.path, "%s holds entry %llu of area %d numbered %u, but %s holds %llu %s",
                    a.fst.path, (unsigned long long)((at + k) / idxsize + 1), area, number,
                    a.hdr.path, (unsigned long long)count, count == 1 ? "header" : "headers");
            return false;
        }
        at += n;
    }
    return true;
}

bool roomfor(const char *hdrpath, const char *txtpath, uint64_t count, uint64_t txtlen,
             uint32_t mlength)
{
    if (count >= maxmsgs) {
        say("Error Writing %s\n", hdrpath);
        if (count == maxmsgs)
            warn("quillon: %s: the area holds 65535 messages, the most its index can "
                 "number; renumber or pack it with the BBS's own tools\n",
                 hdrpath);
        else
            warn("quillon: %s: the area holds %llu messages, more than the 65535 its "
                 "index can number; renumber or pack it with the BBS's own tools\n",
                 hdrpath, (unsigned long long)count);
        return false;
    }
    if (txtlen + mlength > maxtext) {
        damaged(txtpath, "%s holds %llu bytes, too many for a header to place a text after them",
                txtpath, (unsigned long long)txtlen);
        return false;
    }
    return true;
}

bool closearea(Area &a, bool report)
{
    bool ok = true;
    for (AreaFile *af : {&a.hdr, &a.txt, &a.fst}) {
        if (af->fd < 0) continue;
        int rc = close(af->fd);
        int err = errno;
        af->fd = -1;
        if (rc != 0 && report && ok) writefail(af->path, err);
        if (rc != 0) ok = false;
    }
    return ok;
}
