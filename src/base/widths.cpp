// File offsets and times are 64 bits wide on every target the build knows: the build
// defines _FILE_OFFSET_BITS=64 and _TIME_BITS=64, so that on a 32-bit system a log, a
// message text file or USERS.BBS past 2 GiB can be opened, read and positioned in, and a
// time stamp past 2038 is held. Offsets are kept in off_t (or int64_t) throughout.
#include <ctime>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "file offsets must be 64 bits: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "times must be 64 bits: build with _TIME_BITS=64");
