// The three files of a message area, held for one message: opened, locked, measured and
// checked at their ends, and closed again.
#pragma once

#include "bbs/host.h"

#include <cstdint>
#include <sys/types.h>

struct dfile;

// One of the area's files while a message is appended.
struct AreaFile {
    dfile *f;
    const char *path; // the DOS path, for messages
    bool created;     // mode "@" has just created it
    mode_t type;      // S_IFREG, or the kind of device written to instead
    uint64_t len;     // its length before this message (0 for a device)
};

struct Area {
    AreaFile hdr, txt, fst; // MSGH<nnn>.BBS, MSGT<nnn>.BBS and MSGFAST.BBS
};

// Opens the header, text and index files in this order, each for appending (mode "@",
// a missing file created) or for reading and writing an existing file. On failure prints
// "Error Opening" naming the file, closes what was opened and gives false.
bool openarea(const HostSetup &hs, bool create, Area &a);

// Waits for the lock on the index that every run takes for one message's whole append,
// so that two runs never number or place their messages from the same lengths.
void lockarea(Area &a);

// Takes the three lengths under the lock and checks the files at their ends: whole
// headers, whole index entries, the last header's text inside the text file, and room
// for one more message number and for a text record of mlength bytes after the last. On
// failure prints which and gives false.
bool checkarea(Area &a, uint32_t mlength);

// Room in an area of count headers and a text file of txtlen bytes for one more message
// with a text record of mlength bytes: a number its index can give, a place its header can
// point at. On failure prints which, as the posting does, and gives false.
bool roomfor(const char *hdrpath, const char *txtpath, uint64_t count, uint64_t txtlen,
             uint32_t mlength);

// Closes the header and text files, then the index, whose closing lets go of the lock.
// When report is set, a file whose last bytes could not be written is reported as a
// failed write; gives false for it.
bool closearea(Area &a, bool report);

// A failed write: "Error Writing" naming the file on the screen, the cause err on
// standard error.
void writefail(const char *path, int err);
