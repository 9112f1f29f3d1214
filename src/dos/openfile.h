// Opening the files of a run so that none can keep it waiting.
#pragma once

#include "os/os.h"

struct dfile;

// Opens as dopen does (dfile.h), refusing what could keep the run waiting or is no file:
// a file only read must be a regular file (a FIFO waits for a writer, a terminal for
// typing); a file written may also be a device such as /dev/null, but not a FIFO or a
// socket. On failure prints the cause, naming path, on standard error, then says fail
// (a format taking path) on the screen, and gives nullptr. The cause gives the Linux path
// tried after the DOS path when the two differ.
dfile *openfile(const char *path, const char *mode, const char *fail)
    __attribute__((format(printf, 3, 0)));

// The same for a plain descriptor (dosopen.h), for a file written record by record with no
// buffer between: the descriptor, fi what it is open on; -1 when it cannot be opened.
int openfd(const char *path, const char *mode, const char *fail, FileInfo &fi)
    __attribute__((format(printf, 3, 0)));

// Whether openfile would open path with mode ("at", "a+b", "a+bn" ...), found out without
// creating or writing anything: a file an "a" mode without "n" would create may be missing
// when its directory can take it. When not, prints as openfile does and gives false.
bool probefile(const char *path, const char *mode, const char *fail)
    __attribute__((format(printf, 3, 0)));
