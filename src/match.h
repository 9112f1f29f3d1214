// One matching line of the BBS log, as the scan finds it and the lookup, the report and
// the posting take it.
#pragma once

#include <cstddef>

enum {
    slotcap = 80,   // a word of a piece, whole
    sscancap = 96,  // ten words and their blanks, whole
    unamecap = 320, // four name parts and their blanks, whole
};

struct Match {
    char uname[unamecap]; // the composed caller name
    char date[slotcap];   // the section date: word 2 of its separator line
    char time[slotcap];   // word 2 of the line
    char sscan[sscancap]; // the normalised line
    size_t sscanlen;      // its length: a log line may hold a zero byte
};
