// Whether the log at the settings' path is still the log a position was taken in.
#pragma once

#include "pos/posfile.h"

#include <string>

// CRC-32 of n bytes.
uint32_t logsum(const unsigned char *p, size_t n);

// The identity of the open file fd at position pos. False when the file is shorter than
// pos (errno ENODATA) or cannot be read (errno the cause).
bool takeid(int fd, off_t pos, LogId &id);

// Whether the open file fd holds, before p.pos, what the log held when p was taken.
bool stillsame(int fd, const LogPos &p);

enum logfate {
    log_same,    // the checksums agree: go on at the position
    log_rotated, // another log is at the path; the old one is beside it (oldpath)
    log_other,   // another log is at the path, or it was cut: take it from its start
    log_unread,  // the log could not be read (errno the cause): nothing can be decided
};

// Decides by content what the log now open as fd (at the Linux path logpath) is to the
// position p. For a log that is not the same, the old one is looked for in the same
// directory by p's device and inode and confirmed by its checksums at p.pos.
logfate decidelog(int fd, const std::string &logpath, const LogPos &p, std::string &oldpath);
