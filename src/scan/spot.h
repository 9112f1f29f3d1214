// Finding the few places of a raw stretch of the BBS log where the section rules can act:
// a run of ten hyphens, "User:", the search string, a carriage return that is not part of a
// line end, and a byte 26.
#pragma once

#include <cstddef>

enum { spotwordcap = 80 };

// What to look for besides the fixed texts: the word of the search string the scan anchors
// on (a match needs it inside one word of the line) and the two of its bytes tested first.
struct Spotter {
    unsigned char word[spotwordcap];
    size_t wlen;
    size_t o1, o2; // offsets of the two tested bytes in the word, o1 <= o2
    size_t look;   // bytes after a position that must be in the stretch to decide it
    bool wide;     // the processor has AVX2: 32 bytes a step
};

enum spotkind {
    spot_none,  // nothing up to the returned position
    spot_piece, // the piece holding this byte goes through the rules
    spot_cr,    // a lone carriage return: the rest of its line goes piece by piece
    spot_end,   // a byte 26: the readable text ends here
};

struct Spot {
    size_t at;
    spotkind kind;
};

// Builds the spotter for the search string. False when it has no word, so that every line
// of a caller's section is a match.
bool makespotter(Spotter &sp, const char *ttscan);

// Whether the text s[0..n) holds the spotter's word.
bool spotword(const Spotter &sp, const char *s, size_t n);

// The first place at or after from in p[0..n). With nothing found, at is the first position
// not yet decided: n when the stretch ends the file (final), else n - look or from.
Spot findspot(const Spotter &sp, const unsigned char *p, size_t from, size_t n, bool final);
