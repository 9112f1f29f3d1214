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

// Whether a run that posts with these could post its first message, found out as the dry
// run finds it before it shows one: nothing is created or written in the area. A mode that
// posts nothing can. False, printed as the posting would print it ("Error Opening" or "Error
// Writing" naming the file, the cause on standard error), when not. Part of a header at the
// header file's end that the posting would refuse is noted as refused in the base's note,
// unless dry.
bool canpost(const Posting &with, bool dry);
