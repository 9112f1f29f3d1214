// The program's entry: the set-up screens without an argument, the scanner run with one.
#pragma once

#include "lookup/userindex.h"
#include "run/host.h"
#include "run/msgtext.h"
#include "run/settings.h"
#include "run/streams.h"
#include "scan/scanlog.h"

// The working values of one scanner run, read once and handed down to each step.
struct ScannerRun {
    RunSettings rs;
    HostSetup hs;
    char outtext[textcap]; // the message text every posting carries
    Streams io;
    LogScan ls;   // the pass over the BBS log
    UserIndex ix; // USERS.BBS by record name, kept from one match to the next
};

int quillon(int argc, char **argv);

// The scan step: every match of the BBS log, from its first byte, looked up, reported and
// posted as the settings say. False when the run must end with a failure (already printed).
bool scanmatches(ScannerRun &r);
