// The three files of a message area, held for one message: opened, locked, measured,
// checked at their ends and against the index, and closed again.
#pragma once

#include "bbs/host.h"
#include "os/os.h"

#include <cstdint>

// One of the area's files while a message is appended: a plain descriptor, written record
// by record with nothing buffered.
struct AreaFile {
    int fd = -1;      // -1 while not open
    const char *path; // the DOS path, for messages
    bool created;     // mode "@" has just created it
    filekind kind;    // file_regular, or the kind of device written to instead
    uint64_t len;     // its length before this message (0 for a device)
    FileId id;        // the file it is, as the base's note of a header names it
};

struct Area {
    AreaFile hdr, txt, fst; // MSGH<nnn>.BBS, MSGT<nnn>.BBS and MSGFAST.BBS
};

// Opens the header, text and index files in this order, each for reading and appending (a
// missing file created in mode "@", else the file must exist), under the open
// policy of the run's files (dos/dosopen.h). On failure prints "Error Opening" naming the
// file, closes what was opened and gives false.
bool openarea(const HostSetup &hs, bool create, Area &a);

// The modes openarea opens the header, text and index files with, in this order: each for
// reading and appending, "a+b" with create (mode "@"), "a+bn" without (the file must exist).
void areamodes(bool create, const char *modes[3]);

enum {
    area_locked,   // the lock is held until the area is closed
    area_unlocked, // the file system has no locks: posted without one (said)
    area_stopped,  // a stop was asked while the lock was waited for: nothing is held
};

// Waits for the lock on the index that every run takes for one message's whole append,
// so that two runs never number or place their messages from the same lengths. With
// canstop, a stop asked while it waits ends the wait within a second.
int lockarea(Area &a, bool canstop);

// A new look at the log: a wait for the lock that lasts a second, and an area that cannot
// be locked, are said again when they happen; within one look each is said once.
void arealook();

// How checkarea treats a header file that ends in part of a header.
enum {
    check_post,  // under the lock before appending: Quillon's own torn write is cut off, any
                 // other tail refused and noted as refused
    check_ahead, // the check before --new and --follow: what a post would cut is only said,
                 // a refused tail noted
    check_dry,   // the dry run: only said, nothing written
};

// Takes the kind and length of each file under the lock and checks the files at their ends:
// whole headers, whole index entries, the last header's text inside the text file, and room
// for one more message number and for a text record of mlength bytes after the last. A file
// that is not open (one mode "@" would create) counts as an empty file. Part of a header at the
// header file's end is cut off first, said on standard error, when it is the start of the
// header that the base's note (BASE.hdr at the DOS path note) says its last posting was about
// to write there: a kill or a power cut cut that posting's write short. Without check_post it
// is only said, and the checks go on as if it were cut. Any other part of a header is refused:
// it may be a header that the BBS is still writing; the same part refused by the base's run
// before is none, and the failure lasts (base/status.h). On failure prints which and gives
// false.
bool checkarea(Area &a, uint32_t mlength, const char *note, int how);

// Notes in the base's note (at the DOS path note) the header about to be appended to the
// measured header file, not made durable; a note that cannot be written is said once in a
// look, and the post goes on (a header that a kill then cuts short is refused, not cut).
void noteheader(const char *note, const AreaFile &hdr, const unsigned char *header);

// Takes the note of a header back once the header file was put back to its length before it.
void forgetheader(const char *note);

// Checks the index's entries of the area (number area) against the header file, as
// measured, reading the index through its descriptor (under the lock). Message numbers are
// header places, so an entry numbered above the count of headers is damage: the header file
// was put back from an older copy without the index, and the next message would get a
// number that an entry already gives another message. A header file or index that is a
// device holds nothing to check. On failure prints which and gives false.
bool checkindex(const Area &a, int16_t area);

// Room in an area of count headers and a text file of txtlen bytes for one more message
// with a text record of mlength bytes: a number its index can give, a place its header can
// point at. On failure prints which, as the posting does, and gives false.
bool roomfor(const char *hdrpath, const char *txtpath, uint64_t count, uint64_t txtlen,
             uint32_t mlength);

// Closes the header and text files, then the index, whose closing lets go of the lock (as
// the closing of any descriptor of the index would: none other is opened while it is held).
// When report is set, a file whose close fails is reported as a failed write; gives false
// for it.
bool closearea(Area &a, bool report);

// A failed write: "Error Writing" naming the file on the screen, the cause err on
// standard error.
void writefail(const char *path, int err);
