#include "msgbase/post.h"

#include "dos/dfile.h"
#include "dos/openfile.h"
#include "msgbase/records.h"
#include "run/screen.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The working values one match shares between its messages.
struct Post {
    uint8_t msgattr;
    uint32_t stamp; // posttimedate and recvtimedate
    std::string subject;
};

// The three files of the message base, opened for one message.
struct Area {
    dfile *hdrfile, *msgfile, *msgfast;
    long hdrlen, msglen, fastlen; // their lengths before this message
    uint32_t mlength;             // the length of this message's text record
};

// Closes the header and text files, then the index, whose closing lets go of the lock.
// Gives the path of the first file whose last bytes could not be written, or nullptr.
static const char *closearea(Area &a, const HostSetup &hs)
{
    const char *failed = nullptr;
    if (a.hdrfile && dclose(a.hdrfile) != 0) failed = hs.msghdr;
    if (a.msgfile && dclose(a.msgfile) != 0 && !failed) failed = hs.msgtxt;
    if (a.msgfast && dclose(a.msgfast) != 0 && !failed) failed = hs.msgfst;
    return failed;
}

// Opens header, text and index in this order; prints the first that fails.
static bool openarea(const HostSetup &hs, bool create, Area &a)
{
    const char *mode = create ? "ab" : "r+b";
    a = {};
    if (!(a.hdrfile = openfile(hs.msghdr, mode))) {
        say("Error Opening %s\n", hs.msghdr);
    } else if (!(a.msgfile = openfile(hs.msgtxt, mode))) {
        say("Error Opening %s\n", hs.msgtxt);
    } else if (!(a.msgfast = openfile(hs.msgfst, mode))) {
        say("Error Opening %s\n", hs.msgfst);
    } else {
        return true;
    }
    closearea(a, hs);
    return false;
}

// Waits for the lock on the index that every run takes for one message's whole append,
// so that two runs never number or place their messages from the same lengths. Where the
// filesystem has no locks the run posts without one, and says so once.
static void lockarea(Area &a, const HostSetup &hs)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    int rc;
    while ((rc = fcntl(dfileno(a.msgfast), F_SETLKW, &l)) != 0 && errno == EINTR) {
    }
    static bool warned;
    if (rc != 0 && !warned) {
        warn("quillon: %s cannot be locked (%s); posting without the lock\n", hs.msgfst,
             std::strerror(errno));
        warned = true;
    }
}

// The signals that end a run from outside wait while a message is appended, so that it is
// never left half written; they take effect once its files are closed.
static void holdsignals(sigset_t &old)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
}

// Puts the three files back to their lengths before this message. A file that has grown
// by more than this message's record was written by a program that takes no lock as
// well; cutting it would lose that program's record, so it is left and reported.
static void rollback(Area &a, const HostSetup &hs)
{
    struct {
        dfile *f;
        long len;
        long record;
        const char *path;
    } files[] = {{a.hdrfile, a.hdrlen, hdrsize, hs.msghdr},
                 {a.msgfile, a.msglen, (long)a.mlength, hs.msgtxt},
                 {a.msgfast, a.fastlen, idxsize, hs.msgfst}};
    for (auto &f : files) {
        struct stat st;
        if (fstat(dfileno(f.f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == f.len) continue;
        if (st.st_size > f.len + f.record || ftruncate(dfileno(f.f), f.len) != 0)
            say("Error Restoring %s after a failed write\n", f.path);
    }
}

static void upcase(char *s)
{
    for (; *s; s++)
        if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 'a' + 'A');
}

// Appends the message's three records to the open, locked area. Gives the path of the
// first file that could not be written, or nullptr.
static const char *append(Area &a, const char *whoto, const char *whofrom, const Post &p,
                          const HostSetup &hs, const char *outtext)
{
    dseek(a.msgfast, 0, dseek_end);
    a.fastlen = dtell(a.msgfast);
    dseek(a.msgfile, 0, dseek_end);
    a.msglen = dtell(a.msgfile);
    dseek(a.hdrfile, 0, dseek_end);
    a.hdrlen = dtell(a.hdrfile);

    MessageHeader h = {};
    h.startpos = (uint32_t)a.msglen;
    h.mlength = a.mlength = (uint32_t)(std::strlen(outtext) + 1);
    h.dzone = hs.dzone, h.dnet = hs.dnet, h.dnode = hs.dnode, h.dpoint = hs.dpoint;
    h.ozone = hs.ozone, h.onet = hs.onet, h.onode = hs.onode, h.opoint = hs.opoint;
    h.msgattr = p.msgattr;
    h.posttimedate = h.recvtimedate = p.stamp;
    h.whoto = whoto;
    h.whofrom = whofrom;
    h.subject = p.subject.c_str();
    unsigned char hdr[hdrsize];
    putheader(hdr, h);

    char upto[namewidth + 1];
    std::snprintf(upto, sizeof upto, "%s", whoto);
    upcase(upto);
    FastIndexEntry e = {namecrc(upto), hs.cvrt, (uint16_t)((uint32_t)a.hdrlen / hdrsize + 1)};
    unsigned char idx[idxsize];
    putindex(idx, e);

    dwrite(hdr, hdrsize, a.hdrfile);
    dwrite(outtext, h.mlength, a.msgfile);
    dwrite(idx, idxsize, a.msgfast);
    dflushall();
    return derror(a.hdrfile)   ? hs.msghdr
           : derror(a.msgfile) ? hs.msgtxt
           : derror(a.msgfast) ? hs.msgfst
                               : nullptr;
}

// One message: the area opened, locked, appended to and closed, with the outside signals
// held from the lock to the close.
static bool postmsg(const char *whoto, const char *whofrom, bool create, const Post &p,
                    const HostSetup &hs, const char *outtext)
{
    Area a;
    if (!openarea(hs, create, a)) return false;
    lockarea(a, hs);
    sigset_t old;
    holdsignals(old);
    const char *failed = append(a, whoto, whofrom, p, hs, outtext);
    if (failed) {
        say("Error Writing %s\n", failed);
        rollback(a, hs);
    }
    const char *unclosed = closearea(a, hs);
    if (!failed && unclosed) {
        say("Error Writing %s\n", unclosed);
        failed = unclosed;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return !failed;
}

int letters(const char *tname, const char *ualias, const RunSettings &rs, const HostSetup &hs,
            Letter out[2])
{
    bool aliases = std::strcmp(rs.alias, "Y") == 0;
    const char *sysop = aliases ? hs.sysalias : hs.sysname;
    const char *caller = aliases ? ualias : tname;
    switch (rs.mode[0]) {
    case '@': out[0] = {sysop, caller, true}; return 1;
    case '%': out[0] = {caller, sysop, false}; return 1;
    case '&':
        out[0] = {sysop, caller, false};
        out[1] = {caller, sysop, false};
        return 2;
    default: return 0;
    }
}

std::string subjectof(const RunSettings &rs, const Match &m)
{
    return std::string(rs.ttscan) + " " + m.date + " " + m.time;
}

bool postmatch(const char *tname, const char *ualias, const Match &m, const RunSettings &rs,
               const HostSetup &hs, const char *outtext, long &posted)
{
    Letter l[2];
    int n = letters(tname, ualias, rs, hs, l);
    Post p;
    p.msgattr = std::strcmp(rs.priv, "Y") == 0 ? 72 : 64;
    time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    p.stamp = dat2long((uint16_t)(t.tm_year + 1900), (uint16_t)(t.tm_mon + 1), (uint16_t)t.tm_mday,
                       (uint16_t)t.tm_hour, (uint16_t)t.tm_min, (uint16_t)t.tm_sec);
    p.subject = subjectof(rs, m);
    for (int i = 0; i < n; i++) {
        if (!postmsg(l[i].whoto, l[i].whofrom, l[i].create, p, hs, outtext)) return false;
        posted++;
    }
    return true;
}
