/*
 * Prints a failed read to the screen and its cause to standard error.
 */
#include "dos/readfail.h"

#include "base/say.h"
#include "dos/dfile.h"

#include <cerrno>
#include <cstring>

void readfail(const char *path, int err)
{
    say("Error Reading %s\n\r", path);
    warn("quillon: %s: %s\n", path, std::strerror(err));
}

bool readfailed(dfile *f)
{
    if (!derror(f)) return false;
    readfail(dname(f), errno);
    return true;
}

bool readdone(dfile *f)
{
    // Checked before dclose, while f can still be asked.
    bool failed = readfailed(f);
    dclose(f);
    return !failed;
}
