// The open policy of the run's files, beneath both the buffered streams (dfile.h) and the
// plain descriptors the posting writes through: a DOS path opened with a DOS mode, and
// what is refused as no file for it.
#pragma once

#include "os/os.h"

// How a DOS mode (the modes of dfile.h) opens a file (os.h) and whether it is a text mode.
// False for a mode it does not know.
bool dosmode(const char *mode, int &how, bool &text);

// Opens the DOS path (see dospath.h) with the mode. The open never blocks (a FIFO named by
// mistake fails at once instead of hanging) and takes no controlling terminal; the
// descriptor is closed on exec and blocks again once open, appending in an "a" mode. What
// is no file for the mode is refused with EISDIR (a directory), ESPIPE (a FIFO), ENXIO (a
// socket) or ENODEV (a device opened only for reading). A file opened for writing that is
// a symbolic link is refused (ELOOP) unless the link leads to a character device; a
// dangling link is never followed to create its target. Gives the descriptor, fi what it
// is open on; -1 with errno on failure (EINVAL for a mode it does not know).
int dosopen(const char *path, const char *mode, FileInfo &fi);
