// The log scan: sections at separator lines, callers from naming lines, and the lines of a
// caller's section that hold the search string.
#pragma once

#include "bbs/match.h"
#include "bbs/section.h"

#include <cstddef>

enum {
    piecelen = 79,  // the longest line the scan reads at once; longer lines come in pieces
    inscancap = 96, // the buffer of one piece: the piece, then room the rules read past it
};

// Whether the piece is a separator line: the separator (rules.h) anywhere in it.
bool separates(const char *inscan, size_t len);

// Takes one piece of the log (at most piecelen characters in a buffer of inscancap bytes,
// dropped) through the section rules. True when it is a match; m then holds the match.
bool scanpiece(ScanState &st, const char *inscan, size_t len, const char *ttscan, size_t ttlen,
               Match &m);
