#include "dos/samefile.h"

#include "base/dirs.h"
#include "dos/dospath.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

// The directory part made absolute and the name, of a path that does not exist yet.
static void split(const std::string &real, std::string &dir, std::string &name)
{
    size_t slash = real.rfind('/');
    dir = dirof(real);
    name = slash == std::string::npos ? real : real.substr(slash + 1);
    char buf[PATH_MAX];
    if (realpath(dir.c_str(), buf)) dir = buf;
}

bool samefile(const char *a, const char *b)
{
    std::string ra, rb;
    if (!dospath(a, ra) || !dospath(b, rb)) return false;
    struct stat sa, sb;
    bool ea = stat(ra.c_str(), &sa) == 0, eb = stat(rb.c_str(), &sb) == 0;
    if (ea && eb) return !S_ISCHR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea || eb) return false;
    std::string da, na, db, nb;
    split(ra, da, na);
    split(rb, db, nb);
    return da == db && strcasecmp(na.c_str(), nb.c_str()) == 0;
}

bool samepath(const char *a, const char *b)
{
    std::string ra, rb;
    return !std::strcmp(a, b) || (dospath(a, ra) && dospath(b, rb) && ra == rb);
}
