#include "run/openfile.h"

#include "dos/dfile.h"
#include "run/screen.h"

#include <cerrno>
#include <cstring>

// The cause of a failed open in the run's words: dopen's refusals say what the path names
// instead of a file.
static const char *cause(int err)
{
    if (err == ESPIPE) return "a FIFO, not a file";
    if (err == ENODEV) return "a device, not a file";
    return std::strerror(err);
}

dfile *openfile(const char *path, const char *mode, const char *fail)
{
    dfile *f = dopen(path, mode);
    if (f) return f;
    int err = errno;
    if (err == ELOOP && (*mode != 'r' || std::strchr(mode, '+')))
        warn("quillon: %s is a symbolic link; Quillon does not write through links\n", path);
    else
        warn("quillon: %s: %s\n", path, cause(err));
    say(fail, path);
    return nullptr;
}
