// One matching line of the BBS log, as the scan finds it and the lookup, the report and
// the posting take it.
#pragma once

#include "bbs/section.h"

#include <cstddef>

struct Match {
    char uname[unamecap]; // the composed caller name
    char date[slotcap];   // the section date: word 2 of its separator line
    char time[slotcap];   // word 2 of the line
    char sscan[sscancap]; // the normalised line
    size_t sscanlen;      // its length: a log line may hold a zero byte
};

// The caller found in USERS.BBS for a match: the first record whose name the composed
// caller name contains, its name and alias.
struct Caller {
    const char *name, *alias;
};
