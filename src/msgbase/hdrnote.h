// BASE.hdr, beside BASE.cfg: the header that a posting of the base is about to append,
// noted before it writes it, so that a later run of the base can tell a header that a kill
// or a power cut cut short (its own, cut off) from one that another program is still
// writing (refused); and the partial tail that the base's last run refused.
#pragma once

#include "bbs/records.h"

#include <cstdint>
#include <string>

struct HdrNote {
    bool pending;               // a header is noted
    uint64_t dev, ino;          // the header file it goes to
    uint64_t at;                // the offset it goes to
    unsigned char hdr[hdrsize]; // its bytes
    bool refused;               // a partial tail is noted as refused
    uint64_t rdev, rino, rlen;  // the header file it ended and that file's length
};

enum { notesize = 1024 }; // bytes of the file, written whole in place

// The note in the file at the DOS path name. A note that is missing, no regular file, cannot
// be read or is not whole (torn by a power cut, damaged) is empty: it notes nothing.
HdrNote readnote(const char *name);

// Writes the note to the file at the DOS path name, in place, created when missing; not made
// durable. False when it cannot be written; why then says why.
bool writenote(const char *name, const HdrNote &n, std::string &why);
