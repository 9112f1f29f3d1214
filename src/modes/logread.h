// A failed read of the BBS log, as every way of taking the log reports it.
#pragma once

struct dfile;

// "Error Reading" naming the BBS log (as the settings give it), with the cause err on
// standard error.
void readfail(const char *log, int err);
// True, said as readfail says it, once a read of the BBS log open as f has failed. A match
// the scan gives after that may come from bytes cut short by the failure: it is not handled.
bool readfailed(const char *log, dfile *f);
