// The dry run's posting: each message that would be posted is shown, none is written.
#pragma once

#include "bbs/match.h"
#include "msgbase/post.h"

#include <cstdint>

// The area as the dry run sees it: checked once, then grown by each message it shows, as
// the real run's messages grow it. A device written instead of a file does not grow.
struct DryArea {
    bool checked;
    bool hdrgrows, txtgrows; // the header and text files are regular files
    uint64_t count;          // the headers in the area before the next message
    uint64_t txtlen;         // the bytes in its text file before the next message
};

// Shows each message the match would post: its header file, number, To, From and subject,
// each added to out (empty at the start) as postmatch adds it. False (printed) when the
// real run could not post into the area: a file it could not open, an area damaged at its
// ends or against the index, or one that this message would find full after those the dry
// run has shown.
bool drypost(const Caller &c, const Match &m, const Posting &with, DryArea &da, Posted &out);

// Whether a run with these settings, host set-up and message text could post its first
// message, found out as the dry run finds it before it shows one: nothing is created or
// written. A mode that posts nothing can. False, printed as the posting would print it
// ("Error Opening" or "Error Writing" naming the file, the cause on standard error), when
// not.
bool canpost(const RunSettings &rs, const HostSetup &hs, const char *outtext);
