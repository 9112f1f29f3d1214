// Replacing a file whole through a temporary beside it, so that a crash at any moment leaves
// the old file or the new one, never a part of either.
#pragma once

#include "os/os.h"
#include <cstddef>

#include <string>

// How replacing a file ended.
enum { replaced, notcreated, notreplaced };

// The steps of replacing a file, in their order.
enum replacestep { tmpwritten, tmpsynced, tmprenamed };
// The crash point of a replacement: called once each step is done; does nothing in a run. A
// test stops the process there to see what each step leaves.
extern void (*replacedone)(replacestep s);

// Makes the n bytes at p the whole file at the Linux path real: they are written to a
// temporary created beside it under a name of its own (real.tmp.XXXXXX, created, never
// opened through an existing file), made durable, renamed over real, and the rename made
// durable. With like (the old file's status) the new file has like's permission bits, and
// its owner and group where the process may set them; without, mode 0666 under the umask.
// notcreated when no temporary could be created, notreplaced when a later step failed: errno
// is then the cause and at the file at fault (the temporary, real or its directory); the
// temporary is gone and real holds what it held, except when only the directory's sync
// failed: real then holds the new bytes, not yet known to be durable.
int replacefile(const std::string &real, const void *p, size_t n, std::string &at,
                const FileInfo *like = nullptr);
