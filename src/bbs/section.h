// A section of the BBS log: from one separator line to the next, one caller's call. What
// the scan remembers of the section it is in, which BASE.pos keeps with the position.
#pragma once

enum {
    slotcap = 80,   // a word of a piece, whole
    sscancap = 96,  // ten words and their blanks, whole
    unamecap = 320, // four name parts and their blanks, whole
};

// The section state: its date and its caller as the naming line gave them.
struct ScanState {
    int uflag; // 1 once a naming line has been read in the section
    char date[slotcap];
    char ufname[slotcap];
    char ulname[slotcap];
    char ulname2[slotcap];
    char ulname3[slotcap];
};
