// The log scan: one pass over the BBS log, from its first byte or from a piece boundary
// where an earlier pass stopped, giving its matches one by one.
#pragma once

#include "dos/dfile.h"
#include "scan/scan.h"
#include "scan/spot.h"

// A piece held back: it can change the section state but cannot match, and goes through
// the rules only when a later piece needs the state, unless a separator makes it void first.
struct HeldPiece {
    char inscan[inscancap];
    size_t len;
};

enum { heldcap = 8 };

// One pass over the BBS log: the section state and how far the pass has come.
struct LogScan {
    dfile *bbslog;
    long blength; // the log's size when the pass started: the pass ends at the first piece
                  // boundary at or after it
    ScanState st;
    const char *ttscan;
    size_t ttlen;
    Spotter sp;
    bool spotting; // false: the search string has no word, every piece goes through the rules
    int slow;      // 1: piece by piece to the end of the line, 2: to the end of the text
    bool done;
    HeldPiece held[heldcap]; // in file order
    int nheld;
    // The candidates of the stretch of the buffer last searched: it started at file offset
    // mpos at mbase and held mn bytes; mlim is the first position not decided.
    bool marked, mfinal;
    const unsigned char *mbase;
    long mpos;
    size_t mn, mlim, nmarks, mark;
    SpotMark marks[spotmarkcap(dviewmax)];
};

// Takes the log's size and goes to byte from, a piece boundary, with st the section state
// there; the whole log is from 0 with the empty state {}.
void startscan(LogScan &ls, dfile *bbslog, const char *ttscan, long from, const ScanState &st);
// Reads on to the next matching piece. False when the pass is over.
bool nextmatch(LogScan &ls, Match &m);
// Where the pass stands: gives the offset just after the last piece taken (after a match,
// its piece; once the pass is over, its end) and sets st to the section state there, as a
// pass from the first byte has it. A pass started there with st gives the matches still to come.
long scanat(LogScan &ls, ScanState &st);
