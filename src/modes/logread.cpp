/*
 * Checks a log stream for a failed read and prints the cause.
 */
#include "modes/logread.h"

#include "base/say.h"
#include "dos/dfile.h"

#include <cerrno>
#include <cstring>

void readfail(const char *log, int err)
{
    // The cause comes in as a value, since printing may change errno.
    say("Error Reading %s\n\r", log);
    warn("quillon: %s: %s\n", log, std::strerror(err));
}

bool readfailed(const char *log, dfile *f)
{
    if (!derror(f)) return false;
    dflush(f); // gives the stream's first cause in errno
    readfail(log, errno);
    return true;
}
