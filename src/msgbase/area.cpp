#include "msgbase/area.h"

#include "base/bytes.h"
#include "base/say.h"
#include "base/status.h"
#include "base/wholeio.h"
#include "bbs/records.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "msgbase/hdrnote.h"
#include "os/os.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
    FileInfo fi;
    return dospath(path, real) && os.pathinfo(real.c_str(), fi) == 0;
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
    FileInfo fi;
    af.fd = openfd(path, mode, "Error Opening %s\n", fi);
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

// What this look has said already: a wait for the lock that lasts, an area whose file
// system has no locks, and a note of a header that cannot be written. A follow says each
// again in a later look.
static bool saidwait, saidnolock, saidnote;

void arealook()
{
    saidwait = saidnolock = saidnote = false;
}

// Waits for the lock a second at a time, so that a wait that lasts says so and a stop asked
// is seen within a second.
static int waitlock(int fd, const char *path, bool canstop)
{
    int rc;
    while ((rc = os.arealock(fd, true)) != 0 && errno == EINTR) {
        if (canstop && os.stopasked()) break;
        if (!saidwait) {
            warn("quillon: waiting for the lock on %s, held by another program\n", path);
            saidwait = true;
        }
    }
    return rc;
}

int lockarea(Area &a, bool canstop)
{
    int fd = a.fst.fd;
    int rc = os.arealock(fd, false);
    if (rc != 0 && (errno == EACCES || errno == EAGAIN)) rc = waitlock(fd, a.fst.path, canstop);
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
    FileInfo fi;
    if (os.fdinfo(af.fd, fi) != 0) {
        writefail(af.path, errno);
        return false;
    }
    af.kind = fi.kind;
    af.len = fi.kind == file_regular ? (uint64_t)fi.size : 0;
    af.id = fi.id;
    return true;
}

// The last header's text inside the text file. A text file that is a device has no length
// to hold it against.
static bool lasttext(const Area &a)
{
    if (a.hdr.len < hdrsize || a.txt.kind != file_regular) return true;
    unsigned char h[hdrsize];
    if (!preadall(a.hdr.fd, h, hdrsize, (int64_t)(a.hdr.len - hdrsize))) {
        writefail(a.hdr.path, errno);
        return false;
    }
    uint32_t startpos = get32(h + hdr_startpos), mlength = get32(h + hdr_mlength);
    if ((uint64_t)startpos + mlength <= a.txt.len) return true;
    damaged(a.txt.path,
            "%s holds %llu bytes, but the last header of %s places its text at %u to %llu",
            a.txt.path, (unsigned long long)a.txt.len, a.hdr.path, startpos,
            (unsigned long long)startpos + mlength);
    faillasting(true);
    return false;
}

// Takes the kind and length of each of the area's files that is open; one that is not (a
// file mode "@" would create) counts as an empty file. On failure prints it and gives false.
static bool measurearea(Area &a)
{
    for (AreaFile *af : {&a.hdr, &a.txt, &a.fst}) {
        if (af->fd >= 0 && !measure(*af)) return false;
        if (af->fd < 0) {
            af->kind = file_regular;
            af->len = 0;
        }
    }
    return true;
}

// Whether the odd bytes after the header file's whole headers are Quillon's own torn write:
// the start of the header that the note says the base's last posting was about to write at
// that offset of that file. A tail of 4 bytes or fewer is only the reply links that every
// new header begins with: it counts only where a power cut tears a write, at a 512-byte
// boundary of the file.
static bool owntail(const AreaFile &hdr, const HdrNote &n, uint64_t odd)
{
    if (!n.pending || n.dev != hdr.id.dev || n.ino != hdr.id.ino || n.at + odd != hdr.len)
        return false;
    if (odd <= hdr_startpos && hdr.len % 512 != 0) return false;
    unsigned char tail[hdrsize];
    return preadall(hdr.fd, tail, (size_t)odd, (int64_t)n.at) &&
           std::memcmp(tail, n.hdr, (size_t)odd) == 0;
}

// Refuses the odd bytes after the header file's whole headers, which are not Quillon's own:
// they may be a header that the BBS is still writing, and a later run tries again. The note
// keeps what was refused; the same bytes that the base's run before refused are no header
// being written, and the failure lasts.
static bool refusetail(const Area &a, HdrNote &n, const char *note, int how)
{
    uint64_t odd = a.hdr.len % hdrsize;
    bool again =
        n.refused && n.rdev == a.hdr.id.dev && n.rino == a.hdr.id.ino && n.rlen == a.hdr.len;
    damaged(a.hdr.path, "%s ends in %llu bytes that are not a whole header%s", a.hdr.path,
            (unsigned long long)odd, again ? ", as it did at the run before" : "");
    faillasting(again);
    if (again || how == check_dry || !note) return false;
    n.refused = true;
    n.rdev = a.hdr.id.dev, n.rino = a.hdr.id.ino, n.rlen = a.hdr.len;
    std::string why;
    if (!writenote(note, n, why))
        warn("quillon: %s cannot be written (%s); the next run cannot tell that it refused "
             "these bytes before\n",
             note, why.c_str());
    return false;
}

// Cuts off, durably, the part of a header at the header file's end that Quillon's own
// interrupted post left; without check_post only says that a run that posts would. Any
// other part of a header is refused.
static bool headerend(Area &a, const char *note, int how)
{
    uint64_t odd = a.hdr.len % hdrsize;
    if (odd == 0) return true;
    HdrNote n = note ? readnote(note) : HdrNote{};
    if (!owntail(a.hdr, n, odd)) return refusetail(a, n, note, how);
    if (how != check_post) {
        warn("quillon: %s ends in %llu bytes of a header that an interrupted post left; a run "
             "that posts cuts them off\n",
             a.hdr.path, (unsigned long long)odd);
        a.hdr.len -= odd;
        return true;
    }
    if (os.truncate(a.hdr.fd, (int64_t)(a.hdr.len - odd)) != 0 || os.datasync(a.hdr.fd) != 0) {
        writefail(a.hdr.path, errno);
        return false;
    }
    warn("quillon: %s ended in %llu bytes of a header that an interrupted post left; they "
         "were cut off\n",
         a.hdr.path, (unsigned long long)odd);
    a.hdr.len -= odd;
    return true;
}

void noteheader(const char *note, const AreaFile &hdr, const unsigned char *header)
{
    if (!note || hdr.kind != file_regular) return;
    HdrNote n = {};
    n.pending = true;
    n.dev = hdr.id.dev, n.ino = hdr.id.ino, n.at = hdr.len;
    std::memcpy(n.hdr, header, hdrsize);
    std::string why;
    if (writenote(note, n, why) || saidnote) return;
    warn("quillon: %s cannot be written (%s); a header that a kill cuts short would be refused, "
         "not cut off\n",
         note, why.c_str());
    saidnote = true;
}

void forgetheader(const char *note)
{
    std::string why;
    if (note) writenote(note, HdrNote{}, why);
}

// Checks the files at their ends, as measured, after the header file's: whole index entries,
// the last header's text inside the text file, and room for one more message number and for a
// text record of mlength bytes after the last. On failure prints which and gives false.
static bool checkends(const Area &a, uint32_t mlength)
{
    if (uint64_t odd = a.fst.len % idxsize) {
        damaged(a.fst.path, "%s ends in %llu bytes that are not a whole index entry", a.fst.path,
                (unsigned long long)odd);
        return false;
    }
    return lasttext(a) && roomfor(a.hdr.path, a.txt.path, a.hdr.len / hdrsize, a.txt.len, mlength);
}

bool checkarea(Area &a, uint32_t mlength, const char *note, int how)
{
    return measurearea(a) && headerend(a, note, how) && checkends(a, mlength);
}

static const size_t idxblock = 4096; // index entries read at a time

bool checkindex(const Area &a, int16_t area)
{
    if (a.hdr.kind != file_regular || a.fst.kind != file_regular) return true;
    uint64_t count = a.hdr.len / hdrsize;
    unsigned char b[idxblock * idxsize];
    for (uint64_t at = 0; at < a.fst.len;) {
        size_t n = a.fst.len - at < sizeof b ? (size_t)(a.fst.len - at) : sizeof b;
        if (!preadall(a.fst.fd, b, n, (int64_t)at)) {
            writefail(a.fst.path, errno);
            return false;
        }
        for (size_t k = 0; k + idxsize <= n; k += idxsize) {
            unsigned number = get16(b + k + idx_number);
            if ((int16_t)get16(b + k + idx_area) != area || number <= count) continue;
            damaged(a.fst.path, "%s holds entry %llu of area %d numbered %u, but %s holds %llu %s",
                    a.fst.path, (unsigned long long)((at + k) / idxsize + 1), area, number,
                    a.hdr.path, (unsigned long long)count, count == 1 ? "header" : "headers");
            faillasting(true);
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
        faillasting(true);
        return false;
    }
    if (txtlen + mlength > maxtext) {
        damaged(txtpath, "%s holds %llu bytes, too many for a header to place a text after them",
                txtpath, (unsigned long long)txtlen);
        faillasting(true);
        return false;
    }
    return true;
}

bool closearea(Area &a, bool report)
{
    bool ok = true;
    for (AreaFile *af : {&a.hdr, &a.txt, &a.fst}) {
        if (af->fd < 0) continue;
        int rc = os.close(af->fd);
        int err = errno;
        af->fd = -1;
        if (rc != 0 && report && ok) writefail(af->path, err);
        if (rc != 0) ok = false;
    }
    return ok;
}
