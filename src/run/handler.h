// What becomes of each match the scan gives, whichever way the run takes the log: the
// caller looked up in USERS.BBS, then reported and posted as the settings say, then the
// command of --exec run; in a dry run shown with what it would post and run. The run's
// drivers hand every match to it.
#pragma once

#include "bbs/match.h"
#include "lookup/userindex.h"
#include "msgbase/drypost.h"
#include "run/config.h"
#include "run/tally.h"

struct dfile;

struct Handler {
    const RunConfig *cf; // the configuration in force
    dfile *bbsuser;      // USERS.BBS
    dfile *logout;       // BASE.log; none in a dry run
    UserIndex ix;        // USERS.BBS by record name, kept from one match to the next
    bool indexed;        // MSGFAST.BBS was checked against the area in this run or look
    DryArea da;          // the area as the dry run sees it
    Tally tally;         // what became of the matches, told at the end of the scan
    bool wrote;          // the last match handled was reported, posted or ran the command
};

enum {
    match_done,    // handled: the run goes on after it
    match_failed,  // the run must end with a failure (already printed)
    match_stopped, // a stop asked while the area's lock was waited for left it unposted:
                   // a later run takes it again
};

// One match handled.
int handlematch(Handler &h, const Match &m);
