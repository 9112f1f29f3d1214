// A read that fails after its file was opened (a disk that gives EIO), as every file the run
// takes in reports it: the run ends there, since what it read may be cut short.
#pragma once

struct dfile;

// "Error Reading" naming the file path, with the cause err on standard error. A stream's
// failure names the path it was opened by (dname).
void readfail(const char *path, int err);
// True, said as readfail says it, once a read of the stream f has failed. What was read
// after that may be cut short by the failure: it is not used.
bool readfailed(dfile *f);
// Closes the stream f once its reads are done. False, said as readfailed says it, when a read
// of it failed.
bool readdone(dfile *f);
