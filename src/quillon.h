// The program's entry: the set-up screens without an argument, the scanner run with one.
#pragma once

#include "lookup/userindex.h"
#include "msgbase/drypost.h"
#include "pos/posfile.h"
#include "run/host.h"
#include "run/loadsettings.h"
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
    LogScan ls;     // the pass over the BBS log
    UserIndex ix;   // USERS.BBS by record name, kept from one match to the next
    RunNames names; // the base name, BASE.cfg, BASE.lgc, BASE.log and BASE.pos
    LogPos lp;      // where the last --new run stopped, once read or taken
    bool haspos;    // false until BASE.pos has been read or a first position taken
    bool eoftold;   // the byte 26 that ends this log's readable text was told of
    bool dry;       // --dry-run: everything up to the posting, nothing written or created
    DryArea da;     // the area as the dry run sees it
    Tally tally;    // what became of the matches, told at the end of the scan
};

int quillon(int argc, char **argv);

// The scan step: every match of the BBS log, from its first byte, looked up, reported and
// posted as the settings say, each counted in the tally. False when the run must end with a
// failure (already printed).
bool scanmatches(ScannerRun &r);
// "Error Reading" naming the BBS log, with the cause err on standard error.
void readfail(const ScannerRun &r, int err);
// True, said as readfail says it, once a read of the BBS log open as f has failed. A match
// the scan gives after that may come from bytes cut short by the failure: it is not handled.
bool readfailed(const ScannerRun &r, dfile *f);
// One match: the caller looked up in USERS.BBS, then reported and posted; a dry run shows
// it and what it would post. False when the run must end with a failure (already printed).
bool handlematch(ScannerRun &r, const Match &m);
