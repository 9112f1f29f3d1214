/*
 * Both comparisons work on the Linux paths dospath gives; samepath turns to samefile only when
 * those differ in letter case alone.
 */
#include "dos/samefile.h"

#include "base/cp437.h"
#include "base/dirs.h"
#include "dos/dospath.h"
#include "os/os.h"

#include <cstring>
#include <string>

// The directory part made absolute and the name, of a path that does not exist yet.
static void split(const std::string &real, std::string &dir, std::string &name)
{
    size_t slash = real.rfind('/');
    dir = dirof(real);
    name = slash == std::string::npos ? real : real.substr(slash + 1);
    std::string full;
    // When realpath fails, dir keeps the form dirof gave.
    if (os.realpath(dir.c_str(), full)) dir = full;
}

bool samefile(const char *a, const char *b)
{
    std::string ra, rb;
    if (!dospath(a, ra) || !dospath(b, rb)) return false;
    FileInfo fa, fb;
    bool ea = os.pathinfo(ra.c_str(), fa) == 0, eb = os.pathinfo(rb.c_str(), fb) == 0;
    if (ea && eb) return fa.kind != file_device && fa.id.dev == fb.id.dev && fa.id.ino == fb.id.ino;
    // Only one answered pathinfo, so the two are taken as different.
    if (ea || eb) return false;
    std::string da, na, db, nb;
    split(ra, da, na);
    split(rb, db, nb);
    return da == db && sameletters(na.c_str(), nb.c_str());
}

bool samepath(const char *a, const char *b)
{
    std::string ra, rb;
    // Identical text is settled before dospath, so it holds even for a path dospath refuses.
    if (!std::strcmp(a, b)) return true;
    if (!dospath(a, ra) || !dospath(b, rb)) return false;
    return ra == rb || (sameletters(ra.c_str(), rb.c_str()) && samefile(a, b));
}
