// The log scan: one pass over the BBS log, from its first byte or from a piece boundary
// where an earlier pass stopped, giving its matches one by one.
#pragma once

#include "dos/dfile.h"
#include "scan/scan.h"
#include "scan/spot.h"
#include "scan/squeeze.h"

// One pass over the BBS log: the section state and how far the pass has come.
struct LogScan {
    dfile *bbslog;
    off_t blength; // the log's size when the pass started: the pass ends at the first piece
                   // boundary at or after it
    ScanState st;
    const char *ttscan;
    size_t ttlen;
    Spotter sp;
    bool spotting;  // false: the search string has no word, every piece goes through the rules
    bool squeezing; // the next stretch is read as text first: the last held lone carriage returns
    bool done;
    bool ready; // a stretch is being searched
    off_t at;   // the offset just after the last piece taken
    // The stretch: the text t[0..n) of the raw bytes raw[0..rawn) at file offset spos, the
    // stream's own bytes or, squeezed, their text reading in text[]; final when it ends the
    // readable text. It starts a piece.
    const unsigned char *raw, *t;
    size_t rawn, n;
    off_t spos;
    bool squeezed, final;
    size_t lim;  // candidates at or after it are not decided in this stretch
    size_t last; // pieces that start after it lie at or after blength
    size_t base; // a piece start at or before every place still to come
    size_t next; // places before it lie in pieces already taken, and the section state
                 // is the one after them
    size_t nmarks, mark;
    SpotMark marks[spotmarkcap(dviewmax)];
    uint32_t tat[squeezemarkcap(dviewmax)];
    unsigned char text[dviewmax + 32];
};

// Takes the log's size and goes to byte from, a piece boundary, with st the section state
// there; the whole log is from 0 with the empty state {}.
void startscan(LogScan &ls, dfile *bbslog, const char *ttscan, off_t from, const ScanState &st);
// Ends the pass at end (a line end, or a byte 26 that ends the text) instead of the log's
// size: what lies beyond, a line still being written, is left for a later pass.
void scanto(LogScan &ls, off_t end);
// Reads on to the next matching piece. False when the pass is over.
bool nextmatch(LogScan &ls, Match &m);
// Where the pass stands: gives the offset just after the last piece taken (after a match,
// its piece; once the pass is over, its end) and sets st to the section state there, as a
// pass from the first byte has it. A pass started there with st gives the matches still to come.
off_t scanat(LogScan &ls, ScanState &st);
