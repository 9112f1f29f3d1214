// Opening the files of a run so that none can keep it waiting.
#pragma once

struct dfile;

// Opens as dopen does (dfile.h), refusing what could keep the run waiting or is no file:
// a file only read must be a regular file (a FIFO waits for a writer, a terminal for
// typing); a file written may also be a device such as /dev/null, but not a FIFO or a
// socket. On failure gives nullptr and prints the cause, naming path, on standard error.
dfile *openfile(const char *path, const char *mode);

// Whether openfile would open path with mode ("at", "ab" or "r+b"), found out without
// creating or writing anything: a file an "a" mode would create may be missing when its
// directory can take it. When not, prints the cause as openfile does.
bool probefile(const char *path, const char *mode);
