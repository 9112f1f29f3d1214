// Posting a match: one or two messages appended to the area, as the mode says.
#pragma once

#include "bbs/host.h"
#include "bbs/match.h"
#include "bbs/settings.h"

#include <cstdint>
#include <string>

// What every message of a run is posted with: the settings, the host set-up, the message
// text and the base's note of the header about to be written.
struct Posting {
    const RunSettings &rs;
    const HostSetup &hs;
    const char *outtext;
    const char *note; // BASE.hdr as a DOS path (msgbase/hdrnote.h)
};

// One message of a match: its To and From names, and whether the area files are created
// when missing (mode "@") or must exist.
struct Letter {
    const char *whoto, *whofrom;
    bool create;
};

// The messages the mode posts for the caller, in order: none, one or two. The names point
// into the caller's and into the host set-up.
int letters(const Caller &c, const RunSettings &rs, const HostSetup &hs, Letter out[2]);

// The length of the text record every message of the run carries: the text and its zero byte.
uint32_t textlength(const char *outtext);

// The subject of a match's messages: the search string, the section date and the time.
std::string subjectof(const RunSettings &rs, const Match &m);

enum {
    post_done,    // every message of the match is in the area
    post_failed,  // the run must end with a failure (already printed)
    post_stopped, // a stop was asked while the first message waited for the area's lock:
                  // nothing was posted
};

// The records of one message, in the order they are written.
enum postrecord { textrec, hdrrec, idxrec };
// The crash point of the posting: called once each record is written and durable; does
// nothing in a run. A test stops the run there, to see what each record leaves.
extern void (*recordwritten)(postrecord r);

// The messages posted for one match: their numbers in the area, in order.
struct Posted {
    int n;
    uint64_t num[2];
};

// Posts the match found for the caller, each message appended added to out (empty at the
// start). The first message after indexed was cleared checks the index against the area
// first (it reads the whole index, so once a run or a look) and sets it. On post_failed out
// holds the messages posted before the failure. A stop asked while the second message waits
// for the lock does not keep it from being posted.
int postmatch(const Caller &c, const Match &m, const Posting &with, bool &indexed, Posted &out);
