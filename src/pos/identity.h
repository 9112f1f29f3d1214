// Whether the log at the settings' path is still the log a position was taken in.
#pragma once

#include "pos/posfile.h"

#include <string>
#include <vector>

// The identity of the open file fd at position pos. False when the file is shorter than
// pos (errno ENODATA) or cannot be read (errno the cause).
bool takeid(int fd, int64_t pos, LogId &id);

enum logfate {
    log_same,    // the checksums agree: go on at the position
    log_rotated, // another log is at the path; the old one is beside it (LogPlan::rest)
    log_copied,  // the log was copied and cut (copytruncate): the copy's rest, then the log
    log_trimmed, // the log was trimmed or edited before the position: the last bytes taken
                 // were found once (at LogPlan::keptat), the run goes on after them
    log_other,   // another log is at the path, or it was cut: take it from its start
    log_unread,  // the log could not be read (errno the cause): nothing can be decided
};

// What a run takes, in order, to go on from a position: the rest of the file the position
// was taken in (or of its copy), the logs rotated after it, then the log at the path.
struct LogPlan {
    std::string rest;                 // the file whose bytes after the position come first, or ""
    std::vector<std::string> between; // logs rotated after the position's log, oldest first
    int64_t keptat;                   // log_trimmed: where the last bytes taken begin
    bool gone;                        // the position's file is nowhere: its rest may be lost
    std::vector<std::string> packed;  // compressed logs modified since the position's save
};

// Whether the open file fd is the file p was taken in, by its identity: 1 or 0; -1 (errno
// set) when it cannot be looked at.
int isfileof(int fd, const LogPos &p);
// Whether the open file fd holds, before p.pos, what the log held when p was taken: log_same,
// log_other (it holds other bytes, or fewer) or log_unread.
logfate bycontent(int fd, const LogPos &p);

// Decides what the log now open as fd (at the Linux path logpath) is to the position p, the
// files looked at being those of the log's directory and of rotdir ("" for none). The file
// first: the one p was taken in is found by its device and inode, confirmed by its checksums
// at p.pos (which keep a reused inode number from passing). Then the last bytes taken decide
// what the log at the path is: found once at a lower offset than they had, it is the same log
// trimmed at its head, and the old file's rest is taken only when the log does not go on
// with it; else it is a new log. Where p's file is not found, or is at the path but no longer
// agrees at p.pos, a copy of it is looked for by content (copytruncate): the checksums at
// p.pos and the last bytes taken right before it. A position at 0 has no content, so another
// file is never the same by it. The logs between are the log's rotated files (its name, a dot
// or a dash, more) modified at p.id.mtime or later, neither p's file nor a copy of it nor the
// rotated log p remembers (p.late), which is taken from its own offset.
logfate decidelog(int fd, const std::string &logpath, const std::string &rotdir, const LogPos &p,
                  LogPlan &plan);

// The file of the log's directory or of rotdir with the device and inode dev and ino, into
// path; false when there is none.
bool findbyid(const std::string &logpath, const std::string &rotdir, uint64_t dev, uint64_t ino,
              std::string &path);
