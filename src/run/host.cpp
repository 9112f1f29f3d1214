/*
 * Works out the host's names, address and file paths from the settings. readhost builds the names
 * of config.ezy and constant.ezy, takes the directories, the address and the sysop's names out of
 * them through readcstr, and then puts the area's paths together from its number. Directories are
 * joined to file names as they stand, so each must end in its separator.
 */
#include "run/host.h"

#include "dos/dfile.h"
#include "msgbase/records.h"
#include "run/hostfiles.h"
#include "run/openfile.h"
#include "run/screen.h"

#include <cstdio>
#include <cstring>

// Copies the counted string at off into buf, cut to cap - 1 characters and ended by a zero. cap
// must be at least 1, or cap - 1 wraps.
void readcstr(dfile *f, long off, char *buf, size_t cap)
{
    unsigned char w[256]; // the length byte and the most characters it can count
    size_t n = dseek(f, off, dseek_set) == 0 ? dread(w, sizeof w, f) : 0;
    const unsigned char *s;
    size_t len = getcstr(w, n, 0, &s);
    if (len > cap - 1) len = cap - 1;
    std::memcpy(buf, s, len);
    buf[len] = 0;
}

// The C runtime's atoi on a 16-bit machine: blanks, a sign, digits, wrapping at 16 bits.
static int16_t areanumber(const char *s)
{
    while (*s == ' ' || (*s >= 9 && *s <= 13)) s++;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+') s++;
    uint16_t v = 0;
    // Each step keeps 16 bits: "70000" ends as 70000 - 65536 = 4464.
    for (; *s >= '0' && *s <= '9'; s++) v = (uint16_t)(v * 10 + (*s - '0'));
    return (int16_t)(neg ? (uint16_t)-v : v);
}

static bool readconfig(HostSetup &hs, char *userdir, char *msgdir)
{
    dfile *f = openfile(hs.config, "rb", "Error Opening %s\n\r");
    if (!f) return false;
    readcstr(f, cfg_userpath, userdir, dircap);
    readcstr(f, cfg_msgpath, msgdir, dircap);
    dclose(f);
    return true;
}

static bool readconstant(HostSetup &hs)
{
    dfile *f = openfile(hs.econst, "rb", "Error Opening %s\n\r");
    if (!f) return false;
    dseek(f, con_address, dseek_set);
    // Each read goes on where the last one stopped, so these four must keep their order.
    hs.dzone = (uint16_t)dgetw(f);
    hs.dnet = (uint16_t)dgetw(f);
    hs.dnode = (uint16_t)dgetw(f);
    hs.dpoint = (uint16_t)dgetw(f);
    readcstr(f, con_sysname, hs.sysname, namecap);
    readcstr(f, con_sysalias, hs.sysalias, namecap);
    dclose(f);
    return true;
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

    hs.cvrt = areanumber(rs.tmsgarea);
    // A hundred areas share a directory: 100 gives 99 / 100 + 1 = 1, and 101 gives 2.
    hs.area = (int16_t)((hs.cvrt - 1) / 100 + 1);
    std::snprintf(hs.msdr, sizeof hs.msdr, "%d", hs.area);
    // "42" becomes "042", which makes the header file AREA1\MSGH042.BBS.
    std::snprintf(hs.msgarea, sizeof hs.msgarea, "%s%.4s", hs.cvrt < 100 ? "0" : "", rs.tmsgarea);
    std::snprintf(hs.msgfst, hostpath, "%sMSGFAST.BBS", msgdir);
    std::snprintf(hs.msghdr, hostpath, "%sAREA%s\\MSGH%s.BBS", msgdir, hs.msdr, hs.msgarea);
    std::snprintf(hs.msgtxt, hostpath, "%sAREA%s\\MSGT%s.BBS", msgdir, hs.msdr, hs.msgarea);
    std::snprintf(hs.users, hostpath, "%sUSERS.BBS", userdir);
    return true;
}
