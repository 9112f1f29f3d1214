/*
 * Gathers the host BBS's set-up into one struct and compares two of them. readhost zeroes the
 * struct and forms the paths of the two files; readconfig then fetches the directories and
 * readconstant the address and names. Each opens a path already stored in the struct, so the order
 * matters. The area's numbers and the remaining paths are derived only when both succeed.
 */
#include "bbs/host.h"

#include "base/bytes.h"
#include "base/say.h"
#include "bbs/hostfiles.h"
#include "dos/dfile.h"
#include "dos/openfile.h"
#include "dos/readfail.h"

#include <cstdio>
#include <cstring>

// A failed seek hands getcstr no bytes. The read may run past the string, so a caller must seek
// again before reading on. cap must be at least 1, or cap - 1 wraps.
void readcstr(dfile *f, int64_t off, char *buf, size_t cap)
{
    unsigned char w[256]; // the length byte and the most characters it can count
    size_t n = dseek(f, off, dseek_set) == 0 ? dread(w, sizeof w, f) : 0;
    const unsigned char *s;
    size_t len = getcstr(w, n, 0, &s);
    if (len > cap - 1) len = cap - 1;
    std::memcpy(buf, s, len);
    buf[len] = 0;
}

static bool readconfig(HostSetup &hs, char *userdir, char *msgdir)
{
    dfile *f = openfile(hs.config, "rb", "Error Opening %s\n\r");
    if (!f) return false;
    readcstr(f, cfg_userpath, userdir, dircap);
    readcstr(f, cfg_msgpath, msgdir, dircap);
    // Directories cut short by a failed read would put the area's files elsewhere.
    return readdone(f);
}

static bool readconstant(HostSetup &hs)
{
    dfile *f = openfile(hs.econst, "rb", "Error Opening %s\n\r");
    if (!f) return false;
    // The four words are read in sequence, so nothing may move the file position between them.
    dseek(f, con_address, dseek_set);
    hs.dzone = (uint16_t)dgetw(f);
    hs.dnet = (uint16_t)dgetw(f);
    hs.dnode = (uint16_t)dgetw(f);
    hs.dpoint = (uint16_t)dgetw(f);
    readcstr(f, con_sysname, hs.sysname, namecap);
    readcstr(f, con_sysalias, hs.sysalias, namecap);
    return readdone(f);
}

bool readhost(const RunSettings &rs, HostSetup &hs)
{
    char userdir[dircap], msgdir[dircap];
    std::memset(&hs, 0, sizeof hs);
    std::snprintf(hs.econst, hostpath, "%sconstant.ezy", rs.bconfig);
    std::snprintf(hs.config, hostpath, "%sconfig.ezy", rs.bconfig);
    if (!readconfig(hs, userdir, msgdir) || !readconstant(hs)) return false;
    hs.ozone = hs.dzone;
    hs.onet = hs.dnet;
    hs.onode = hs.dnode;
    hs.opoint = hs.dpoint;

    int area = areavalue(rs.tmsgarea);
    hs.cvrt = (int16_t)(area > 0 ? area : 0);
    // Area 100 gives 99 / 100 + 1 = 1 and area 101 gives 2; area 0 gives 1, as -1 / 100 truncates
    // to 0.
    hs.area = (int16_t)((hs.cvrt - 1) / 100 + 1);
    std::snprintf(hs.msdr, sizeof hs.msdr, "%d", hs.area);
    // The BBS names an area's files by its number in at least three digits.
    std::snprintf(hs.msgarea, sizeof hs.msgarea, "%03d", hs.cvrt);
    std::snprintf(hs.msgfst, hostpath, "%sMSGFAST.BBS", msgdir);
    std::snprintf(hs.msghdr, hostpath, "%sAREA%s\\MSGH%s.BBS", msgdir, hs.msdr, hs.msgarea);
    std::snprintf(hs.msgtxt, hostpath, "%sAREA%s\\MSGT%s.BBS", msgdir, hs.msdr, hs.msgarea);
    std::snprintf(hs.users, hostpath, "%sUSERS.BBS", userdir);
    return true;
}

bool samehost(const HostSetup &a, const HostSetup &b)
{
    // A text field added to HostSetup belongs at the same place in both lists, or its change goes
    // unnoticed.
    const char *as[] = {a.config, a.econst,  a.users,    a.msghdr, a.msgtxt,
                        a.msgfst, a.sysname, a.sysalias, a.msdr,   a.msgarea};
    const char *bs[] = {b.config, b.econst,  b.users,    b.msghdr, b.msgtxt,
                        b.msgfst, b.sysname, b.sysalias, b.msdr,   b.msgarea};
    for (size_t i = 0; i < sizeof as / sizeof as[0]; i++)
        if (std::strcmp(as[i], bs[i]) != 0) return false;
    return a.dzone == b.dzone && a.dnet == b.dnet && a.dnode == b.dnode && a.dpoint == b.dpoint &&
           a.ozone == b.ozone && a.onet == b.onet && a.onode == b.onode && a.opoint == b.opoint &&
           a.cvrt == b.cvrt && a.area == b.area;
}
