#include "msgbase/post.h"

#include "dos/dfile.h"
#include "dos/openfile.h"
#include "msgbase/records.h"
#include "run/screen.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
};

static void closearea(Area &a)
{
    for (dfile *f : {a.msgfast, a.hdrfile, a.msgfile})
        if (f) dclose(f);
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
    closearea(a);
    return false;
}

// Waits for the lock on the index that every run takes for one message's whole append,
// so that two runs never number or place their messages from the same lengths.
static void lockarea(Area &a)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    while (fcntl(dfileno(a.msgfast), F_SETLKW, &l) != 0 && errno == EINTR) {
    }
}

// Puts the three files back to their lengths before this message.
static void rollback(Area &a)
{
    bool ok = true;
    for (auto [f, len] :
         {std::pair{a.hdrfile, a.hdrlen}, {a.msgfile, a.msglen}, {a.msgfast, a.fastlen}}) {
        struct stat st;
        if (fstat(dfileno(f), &st) == 0 && S_ISREG(st.st_mode) && ftruncate(dfileno(f), len) != 0)
            ok = false;
    }
    if (!ok) say("Error Restoring the message base after a failed write\n");
}

static void upcase(char *s)
{
    for (; *s; s++)
        if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 'a' + 'A');
}

static bool postmsg(const char *whoto, const char *whofrom, bool create, const Post &p,
                    const HostSetup &hs, const char *outtext)
{
    Area a;
    if (!openarea(hs, create, a)) return false;
    lockarea(a);
    dseek(a.msgfast, 0, dseek_end);
    a.fastlen = dtell(a.msgfast);
    dseek(a.msgfile, 0, dseek_end);
    a.msglen = dtell(a.msgfile);
    dseek(a.hdrfile, 0, dseek_end);
    a.hdrlen = dtell(a.hdrfile);

    MessageHeader h = {};
    h.startpos = (uint32_t)a.msglen;
    h.mlength = (uint32_t)(std::strlen(outtext) + 1);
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
    const char *failed = derror(a.hdrfile)   ? hs.msghdr
                         : derror(a.msgfile) ? hs.msgtxt
                         : derror(a.msgfast) ? hs.msgfst
                                             : nullptr;
    if (failed) {
        rollback(a);
        say("Error Writing %s\n", failed);
    }
    int closed = dclose(a.msgfast) | dclose(a.hdrfile) | dclose(a.msgfile);
    if (!failed && closed != 0) {
        say("Error Writing the message base\n");
        return false;
    }
    return !failed;
}

bool postmatch(const char *tname, const char *ualias, const Match &m, const RunSettings &rs,
               const HostSetup &hs, const char *outtext)
{
    bool aliases = std::strcmp(rs.alias, "Y") == 0;
    const char *sysop = aliases ? hs.sysalias : hs.sysname;
    const char *caller = aliases ? ualias : tname;
    Post p;
    p.msgattr = std::strcmp(rs.priv, "Y") == 0 ? 72 : 64;
    time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    p.stamp = dat2long((uint16_t)(t.tm_year + 1900), (uint16_t)(t.tm_mon + 1), (uint16_t)t.tm_mday,
                       (uint16_t)t.tm_hour, (uint16_t)t.tm_min, (uint16_t)t.tm_sec);
    p.subject = std::string(rs.ttscan) + " " + m.date + " " + m.time;
    switch (rs.mode[0]) {
    case '@': return postmsg(sysop, caller, true, p, hs, outtext);
    case '%': return postmsg(caller, sysop, false, p, hs, outtext);
    case '&':
        return postmsg(sysop, caller, false, p, hs, outtext) &&
               postmsg(caller, sysop, false, p, hs, outtext);
    default: return true;
    }
}
