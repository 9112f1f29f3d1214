// The log scan over the whole BBS log.
#pragma once

#include "dos/dfile.h"
#include "run/host.h"
#include "run/settings.h"
#include "run/streams.h"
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
    long blength; // the log's size before the first line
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

// Takes the log's size and goes to its first byte.
void startscan(LogScan &ls, dfile *bbslog, const char *ttscan);
// Reads on to the next matching piece. False when the log is over.
bool nextmatch(LogScan &ls, Match &m);

// Reads the BBS log from its first byte to its end, handing every match to the lookup.
// False when the run must end with a failure (already printed).
bool scanlog(const RunSettings &rs, const HostSetup &hs, const char *outtext, const Streams &io);
