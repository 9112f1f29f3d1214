#include "base/replace.h"

#include "base/dirs.h"
#include "base/wholeio.h"

#include <cerrno>
#include <cstdint>

enum { tries = 100 }; // names tried: each one is taken only by a file put there meanwhile

// Six letters and digits, new at each call.
static std::string suffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t r = os.unique();
    std::string s;
    for (int i = 0; i < 6; i++) {
        s += letters[r % 62];
        r /= 62;
    }
    return s;
}

// Creates a temporary beside real, named in tmp. Whatever already has the name (a stale
// temporary, a FIFO, a link) is left alone and another name tried. -1 with errno when none
// could be created.
static int createtmp(const std::string &real, unsigned perm, std::string &tmp)
{
    for (int i = 0; i < tries; i++) {
        tmp = real + ".tmp." + suffix();
        int fd = os.open(tmp.c_str(), os_write | os_create | os_new | os_nofollow, perm, nullptr);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

static void nothing(replacestep) {}
void (*replacedone)(replacestep s) = nothing;

int replacefile(const std::string &real, const void *p, size_t n, std::string &at,
                const FileInfo *like)
{
    std::string tmp;
    int fd = createtmp(real, like ? 0600 : 0666, tmp);
    if (fd < 0) {
        at = tmp;
        return notcreated;
    }
    // The owner given first: a change of owner may clear the permission bits.
    bool ok = (!like || os.takeattrs(fd, *like) == 0) && writeall(fd, p, n);
    if (ok) replacedone(tmpwritten);
    ok = ok && os.sync(fd) == 0;
    if (ok) replacedone(tmpsynced);
    int err = errno;
    if (os.close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    at = tmp;
    if (ok && os.rename(tmp.c_str(), real.c_str()) != 0) {
        ok = false;
        err = errno;
        at = real;
    }
    if (!ok) {
        os.unlink(tmp.c_str());
        errno = err;
        return notreplaced;
    }
    replacedone(tmprenamed);
    if (!syncdirof(real)) {
        at = dirof(real);
        return notreplaced;
    }
    return replaced;
}
