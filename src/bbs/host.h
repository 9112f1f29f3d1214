// The host BBS's set-up: what config.ezy and constant.ezy say, and every path built from it.
#pragma once

#include "bbs/settings.h"

#include <cstddef>
#include <cstdint>

struct dfile;

enum {
    namecap = 81,   // the sysop's name and alias: at most 80 characters are kept
    dircap = 256,   // a directory from config.ezy, kept whole (a length byte gives at most 255)
    hostpath = 320, // room for the longest directory with every name built onto it
};

struct HostSetup {
    char config[hostpath]; // config.ezy
    char econst[hostpath]; // constant.ezy
    char users[hostpath];  // USERS.BBS
    char msghdr[hostpath]; // the area's MSGH<nnn>.BBS
    char msgtxt[hostpath]; // the area's MSGT<nnn>.BBS
    char msgfst[hostpath]; // MSGFAST.BBS
    char sysname[namecap];
    char sysalias[namecap];
    uint16_t dzone, dnet, dnode, dpoint; // destination: the BBS's main address
    uint16_t ozone, onet, onode, opoint; // origin: the same address
    int16_t cvrt;                        // the area number (0 for an item 3 readcfg refuses)
    int16_t area;                        // its group: areas 1-100 are group 1, and so on
    char msdr[8];                        // the group number in decimal
    char msgarea[8];                     // the area number in its file names, 3 digits or more
};

// Reads the CountedString at off of the file as getcstr (base/bytes.h) reads one of
// bytes: a length byte, then that many characters, ending early after a line feed or at
// the end of the file, cut at a zero byte. At most cap-1 characters are kept.
void readcstr(dfile *f, int64_t off, char *buf, size_t cap);

// Reads config.ezy and constant.ezy from the settings' configuration directory and builds
// the paths. Prints the failure and gives false when either cannot be opened or a read of
// it fails; a file shorter than the offsets is no failure.
bool readhost(const RunSettings &rs, HostSetup &hs);

// Whether a and b are the same set-up, field by field: the bytes after a name's end, and
// those between the fields, do not count.
bool samehost(const HostSetup &a, const HostSetup &b);
