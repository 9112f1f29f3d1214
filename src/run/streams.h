// The three streams a scanner run opens at its start and keeps open to its end. A follow
// may put others in their place when the files under their paths are replaced.
#pragma once

#include "run/config.h"

struct dfile;

struct Streams {
    dfile *logout;  // BASE.log, appended in DOS text; none in a dry run
    dfile *bbsuser; // USERS.BBS, read as raw bytes
    dfile *bbslog;  // the BBS log, read as DOS text
};

// Opens BASE.log for appending (a dry run only finds out whether it could), USERS.BBS and
// the BBS log, in this order. False (printed: "Error Opening" naming the file) when one
// cannot be opened; those opened stay open.
bool openstreams(const RunConfig &cf, Streams &io);
