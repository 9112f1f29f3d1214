// The last bytes taken, found again in a log trimmed or edited before the position.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    kept_once,   // found once: the place to go on
    kept_none,   // found nowhere
    kept_twice,  // found more than once: no place can be told
    kept_unread, // the log could not be read (errno the cause)
};

// Looks for the n bytes at kept (1 to 256) in the open file fd, all of it, in one pass that
// reads it once in buffers overlapping by n - 1 bytes and stops at the second place found.
// kept_once gives at, the offset where they begin.
int findkept(int fd, const unsigned char *kept, size_t n, int64_t &at);
