// Where the complete lines of a growing log end.
#pragma once

#include <cstdint>

// The end of what a run may take of the file fd between from and size: just after the
// last line feed, since the BBS may still be writing a line without one; or, when a byte
// 26 comes after that line feed, that byte, since the readable text ends there. Gives
// from when there is neither; -1 when the file cannot be read.
int64_t lastline(int fd, int64_t from, int64_t size);
