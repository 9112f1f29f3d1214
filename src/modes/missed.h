// The near misses of a dry run (--missed): the lines of the BBS log that were no match but
// came near one, each with the first reason it was not.
#pragma once

#include "run/config.h"
#include "run/handler.h"

#include <cstdint>

struct dfile;

// The reasons, the first that applies winning.
inline constexpr const char *missreasons[] = {
    "outside a caller's section", // no naming line opened a section before it
    "caller not in USERS.BBS",    // a match whose caller was not found
    "cut at byte 79",             // the string occurs only across the cut into pieces
    "past the tenth word",        // it occurs only when all the line's words are joined
    "letter case",                // it occurs only when ASCII letter case is ignored
};

enum { misslinecap = 1 << 16 }; // the bytes of a line that are compared and shown

// Reads the BBS log open as bbslog again from its first byte up to end, where the scan's
// pass ended, and lists on standard output every line that was not a match but holds the
// search string in one of the reasons' ways: "missed line N (REASON): LINE", the line's
// bytes outside printable ASCII as \xHH. Callers are looked up in USERS.BBS through h as
// the scan's matches were. False when the run must end with a failure (already printed).
bool listmissed(const RunConfig &cf, dfile *bbslog, Handler &h, int64_t end);
