// The three streams the scanner run's frame opens and keeps open to its end.
#pragma once

struct dfile;

struct Streams {
    dfile *logout;       // BASE.log, appended in DOS text
    dfile *bbsuser;      // USERS.BBS, read as raw bytes
    dfile *bbslog;       // the BBS log, read as DOS text
    const char *logfile; // BASE.log's name, for messages
};
