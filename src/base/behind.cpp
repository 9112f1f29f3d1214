/*
 * Passes a save's sync to os and keeps its names until syncdone() tells how it ended.
 */
#include "base/behind.h"

#include "base/say.h"
#include "os/os.h"

#include <cerrno>
#include <cstring>
#include <string>

static std::string outname, outat; // what a failure of the save out says

bool syncbehind(int fd, int (*sync)(int), const char *name, const char *at)
{
    if (!os.syncbehind(fd, sync)) return false;
    outname = name;
    outat = at;
    return true;
}

bool syncdone()
{
    int err = os.syncwaited();
    if (err == 0) return true;
    say("Error Writing %s\n\r", outname.c_str());
    warn("quillon: %s: %s\n", outat.c_str(), std::strerror(err));
    // Set last, because the printing before it may change errno.
    errno = err;
    return false;
}
