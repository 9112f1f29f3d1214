// Whether the log at the settings' path is still the log a position was taken in.
#pragma once

#include "pos/posfile.h"

#include <string>

// The identity of the open file fd at position pos. False when the file is shorter than
// pos (errno ENODATA) or cannot be read (errno the cause).
bool takeid(int fd, int64_t pos, LogId &id);

enum logfate {
    log_same,    // the checksums agree: go on at the position
    log_rotated, // another log is at the path; the old one is beside it (oldpath)
    log_trimmed, // the log was trimmed or edited before the position: the last bytes taken
                 // were found once (at keptat), the run goes on after them
    log_other,   // another log is at the path, or it was cut: take it from its start
    log_unread,  // the log could not be read (errno the cause): nothing can be decided
};

// Whether the open file fd is the file p was taken in, by its identity: 1 or 0; -1 (errno
// set) when it cannot be looked at.
int isfileof(int fd, const LogPos &p);
// Whether the open file fd holds, before p.pos, what the log held when p was taken: log_same,
// log_other (it holds other bytes, or fewer) or log_unread.
logfate bycontent(int fd, const LogPos &p);

// Decides what the log now open as fd (at the Linux path logpath) is to the position p.
// The file first: when fd is another file than p's, the file p was taken in is looked for
// in the same directory by p's device and inode and confirmed by its checksums at p.pos
// (which keep a reused inode number from passing); found, it is the rotated log. Only when
// it is nowhere there, or fd is p's file, does content decide: the checksums of fd at
// p.pos, and when they no longer agree, the last bytes taken, found exactly once in fd
// (log_trimmed). A position at 0 has no content, so another file is never the same by it.
logfate decidelog(int fd, const std::string &logpath, const LogPos &p, std::string &oldpath,
                  int64_t &keptat);
