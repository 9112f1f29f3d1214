// The program's entry: the set-up screens without an argument, the scanner run with one.
#pragma once

#include "lookup/userindex.h"
#include "msgbase/drypost.h"
#include "pos/posfile.h"
#include "run/host.h"
#include "run/msgtext.h"
#include "run/settings.h"
#include "run/streams.h"
#include "run/tally.h"
#include "scan/scanlog.h"

// The working values of one scanner run, read once and handed down to each step.
struct ScannerRun {
    RunSettings rs;
    HostSetup hs;
    char outtext[textcap]; // the message text every posting carries
    Streams io;
    LogScan ls;          // the pass over the BBS log
    UserIndex ix;        // USERS.BBS by record name, kept from one match to the next
    const char *posname; // BASE.pos, for --new and --mark
    LogPos lp;           // where the last --new run stopped, once read or taken
    bool haspos;         // false until BASE.pos has been read or a first position taken
    bool dry;            // --dry-run: everything up to the posting, nothing written or created
    DryArea da;          // the area as the dry run sees it
    Tally tally;         // what became of the matches, told at the end of the scan
};

int quillon(int argc, char **argv);

// The scan step: every match of the BBS log, from its first byte, looked up, reported and
// posted as the settings say, each counted in the tally. False when the run must end with a
// failure (already printed).
bool scanmatches(ScannerRun &r);
// One match: the caller looked up in USERS.BBS, then reported and posted; a dry run shows
// it and what it would post. False when the run must end with a failure (already printed).
bool handlematch(ScannerRun &r, const Match &m);
