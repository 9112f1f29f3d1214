#include "msgbase/post.h"

#include "base/dirs.h"
#include "base/say.h"
#include "base/wholeio.h"
#include "bbs/records.h"
#include "dos/dospath.h"
#include "msgbase/area.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// The working values one match shares between its messages.
struct Post {
    uint8_t msgattr;
    uint32_t stamp; // posttimedate and recvtimedate
    std::string subject;
};

static void nothing(postrecord) {}
void (*recordwritten)(postrecord r) = nothing;

// Makes a file's data durable. A device that refuses (a terminal, /dev/null) keeps
// nothing to make durable, so that counts as done.
static bool durable(const AreaFile &af)
{
    return os.datasync(af.fd) == 0 || af.kind == file_device;
}

// Makes the directory entry of a file mode "@" has just created durable, so that a power
// cut cannot take the file away from under records that point into it.
static bool syncnew(const AreaFile &af)
{
    std::string real;
    if (!af.created || !dospath(af.path, real)) return true;
    if (syncdirof(real)) return true;
    writefail(af.path, errno);
    return false;
}

enum { put_done, put_failed, put_moved };

static const size_t backblock = 512; // bytes of a record read back at a time

// Whether the record lies where the file ended when it was measured for this message. The
// files are shared with a BBS that takes no lock Quillon can see (one inside a DOS emulator):
// other bytes there mean that it appended meanwhile and the record went after them. A device
// keeps nothing to read back. put_failed with errno set when the file cannot be read.
static int readback(const AreaFile &af, const void *rec, size_t n)
{
    if (af.kind != file_regular) return put_done;
    const unsigned char *want = (const unsigned char *)rec;
    unsigned char got[backblock];
    for (size_t at = 0; at < n; at += sizeof got) {
        size_t k = n - at < sizeof got ? n - at : sizeof got;
        if (!preadall(af.fd, got, k, (int64_t)(af.len + at)))
            return errno == ENODATA ? put_moved : put_failed;
        if (std::memcmp(got, want + at, k) != 0) return put_moved;
    }
    return put_done;
}

// Appends one record and makes it durable; a text record or a header is read back first.
// put_failed with errno set, put_moved when another program moved the file's end.
static int putrecord(const AreaFile &af, const void *rec, size_t n, postrecord r)
{
    if (!writeall(af.fd, rec, n)) return put_failed;
    int got = r == idxrec ? put_done : readback(af, rec, n);
    if (got != put_done) return got;
    return durable(af) ? put_done : put_failed;
}

// Another program appended to the file while this message was: said, and nothing more is
// written. What this message wrote stays, since cutting it off could cut the other
// program's records too: a text no header points at, or a header without its index entry,
// what an interrupted post leaves.
static void moved(const AreaFile &af, postrecord r)
{
    say("Error Writing %s\n", af.path);
    warn("quillon: %s grew while a message was appended to it: another program wrote to the "
         "area at the same time; %s, and nothing more is posted\n",
         af.path,
         r == textrec ? "the text record went after its bytes and no header points at it"
                      : "the header went after its bytes and has no index entry");
}

// Puts a file back to its length before this message, durably, so that the steps back
// leave the same states a crash could. A file that has grown by more than this message's
// record was written by a program that takes no lock as well; cutting it would lose that
// program's record, so it is left and reported.
static void cutback(const AreaFile &af, size_t record)
{
    FileInfo fi;
    int fd = af.fd;
    if (af.kind != file_regular || os.fdinfo(fd, fi) != 0 || (uint64_t)fi.size == af.len) return;
    if ((uint64_t)fi.size > af.len + record) {
        say("Error Restoring %s after a failed write\n", af.path);
        warn("quillon: %s has grown by %llu bytes meanwhile, more than this message; "
             "another program writes there without the lock\n",
             af.path, (unsigned long long)((uint64_t)fi.size - af.len));
    } else if (os.truncate(fd, (int64_t)af.len) != 0 || os.datasync(fd) != 0) {
        int err = errno;
        say("Error Restoring %s after a failed write\n", af.path);
        warn("quillon: %s: %s\n", af.path, std::strerror(err));
    }
}

// Appends the message to the open, locked and checked area in the order that leaves every
// crash point readable by the BBS: the text record, then the header that points at it,
// then the index entry that makes it findable, each durable before the next is written.
// On a failed write prints it and takes back what this message had written; a record that
// another program's append moved is said and left. num is the message's number in the area.
static bool append(const Area &a, uint32_t mlength, const Letter &l, const Post &p,
                   const Posting &with, uint64_t &num)
{
    const HostSetup &hs = with.hs;
    MessageHeader h = {};
    h.startpos = (uint32_t)a.txt.len;
    h.mlength = mlength;
    h.dzone = hs.dzone, h.dnet = hs.dnet, h.dnode = hs.dnode, h.dpoint = hs.dpoint;
    h.ozone = hs.ozone, h.onet = hs.onet, h.onode = hs.onode, h.opoint = hs.opoint;
    h.msgattr = p.msgattr;
    h.posttimedate = h.recvtimedate = p.stamp;
    h.whoto = l.whoto;
    h.whofrom = l.whofrom;
    h.subject = p.subject.c_str();
    unsigned char hdr[hdrsize];
    putheader(hdr, h);

    char upto[namewidth + 1];
    std::snprintf(upto, sizeof upto, "%s", l.whoto); // the name as the header holds it
    num = a.hdr.len / hdrsize + 1;
    FastIndexEntry e = {namecrc(upto), hs.cvrt, (uint16_t)num};
    unsigned char idx[idxsize];
    putindex(idx, e);

    struct {
        const AreaFile &af;
        const void *rec;
        size_t n;
        postrecord r;
    } steps[] = {{a.txt, with.outtext, mlength, textrec},
                 {a.hdr, hdr, hdrsize, hdrrec},
                 {a.fst, idx, idxsize, idxrec}};
    for (int k = 0; k < 3; k++) {
        // What the header is, noted just before it is written, tells the next run that a
        // header this write leaves cut short is Quillon's own.
        if (steps[k].r == hdrrec) noteheader(with.note, a.hdr, hdr);
        int got = putrecord(steps[k].af, steps[k].rec, steps[k].n, steps[k].r);
        if (got == put_done) {
            recordwritten(steps[k].r);
            continue;
        }
        if (got == put_moved) {
            moved(steps[k].af, steps[k].r);
            return false;
        }
        writefail(steps[k].af.path, errno);
        for (int j = k; j >= 0; j--) cutback(steps[j].af, steps[j].n);
        // The header file is back at the noted place: a header that another program writes
        // there later is not Quillon's.
        if (k >= 1) forgetheader(with.note);
        return false;
    }
    return true;
}

// One message: the area opened, locked, checked, appended to and closed, with the outside
// signals held from the lock to the close. The index is checked against the area unless
// indexed says that was done already; it is set once it was. num is the message's number in
// the area. With canstop, a stop asked while the lock is waited for leaves the message
// unposted.
static int postmsg(const Letter &l, const Post &p, const Posting &with, bool &indexed,
                   uint64_t &num, bool canstop)
{
    Area a;
    if (!openarea(with.hs, l.create, a)) return post_failed;
    if (lockarea(a, canstop) == area_stopped) {
        closearea(a, false);
        return post_stopped;
    }
    // The requests that end or stop a run from outside wait while a message is appended, so
    // that it is never left half written and no other run waits on a stopped one's lock;
    // they take effect once its files are closed.
    os.holdstops();
    uint32_t mlength = textlength(with.outtext);
    bool ok = syncnew(a.hdr) && syncnew(a.txt) && syncnew(a.fst) &&
              checkarea(a, mlength, with.note, check_post) &&
              (indexed || checkindex(a, with.hs.cvrt));
    if (ok) indexed = true;
    ok = ok && append(a, mlength, l, p, with, num);
    ok = closearea(a, ok) && ok;
    os.letstops();
    return ok ? post_done : post_failed;
}

int letters(const Caller &c, const RunSettings &rs, const HostSetup &hs, Letter out[2])
{
    const char *sysop = rs.aliases ? hs.sysalias : hs.sysname;
    const char *caller = rs.aliases ? c.alias : c.name;
    switch (rs.postmode) {
    case '@': out[0] = {sysop, caller, true}; return 1;
    case '%': out[0] = {caller, sysop, false}; return 1;
    case '&':
        out[0] = {sysop, caller, false};
        out[1] = {caller, sysop, false};
        return 2;
    default: return 0;
    }
}

uint32_t textlength(const char *outtext)
{
    return (uint32_t)(std::strlen(outtext) + 1);
}

std::string subjectof(const RunSettings &rs, const Match &m)
{
    return std::string(rs.ttscan) + " " + m.date + " " + m.time;
}

int postmatch(const Caller &c, const Match &m, const Posting &with, bool &indexed, Posted &out)
{
    out.n = 0;
    Letter l[2];
    int n = letters(c, with.rs, with.hs, l);
    if (n == 0) return post_done; // mode "!", or one that posts nothing
    Post p;
    p.msgattr = with.rs.privmsg ? attr_private : attr_public;
    LocalTime t = os.localtime(os.walltime());
    p.stamp = dat2long((uint16_t)t.year, (uint16_t)t.month, (uint16_t)t.day, (uint16_t)t.hour,
                       (uint16_t)t.minute, (uint16_t)t.second);
    p.subject = subjectof(with.rs, m);
    for (int i = 0; i < n; i++) {
        // Once the first message is in, the second follows it whatever: a match half posted
        // would be posted once more by the run that takes it again.
        int got = postmsg(l[i], p, with, indexed, out.num[out.n], i == 0);
        if (got != post_done) return got;
        out.n++;
    }
    return post_done;
}
