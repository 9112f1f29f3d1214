#include "base/replace.h"

#include "base/dirs.h"
#include "base/seams.h"
#include "base/wholeio.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

enum { tries = 100 }; // names tried: each one is taken only by a file put there meanwhile

// Six letters and digits, new at each call.
static std::string suffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t count;
    uint64_t r;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        r = ((uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec) * 0x9E3779B97F4A7C15u ^
            ((uint64_t)getpid() << 20) ^ ++count;
    }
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
static int createtmp(const std::string &real, mode_t mode, std::string &tmp)
{
    for (int i = 0; i < tries; i++) {
        tmp = real + ".tmp." + suffix();
        int fd = replaceio.create(
            tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the temporary like's owner and group where the process may (a user may give only a
// group of its own), then like's permission bits, which a change of owner may have cleared.
static bool takeattrs(int fd, const struct stat &like)
{
    if (fchown(fd, like.st_uid, like.st_gid) != 0) (void)!fchown(fd, (uid_t)-1, like.st_gid);
    return fchmod(fd, like.st_mode & 07777) == 0;
}

int replacefile(const std::string &real, const void *p, size_t n, std::string &at,
                const struct stat *like)
{
    std::string tmp;
    int fd = createtmp(real, like ? 0600 : 0666, tmp);
    if (fd < 0) {
        at = tmp;
        return notcreated;
    }
    bool ok = (!like || takeattrs(fd, *like)) && writeall(fd, p, n, replaceio.write);
    if (ok) replaceio.done(tmpwritten);
    ok = ok && replaceio.sync(fd) == 0;
    if (ok) replaceio.done(tmpsynced);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    at = tmp;
    if (ok && replaceio.rename(tmp.c_str(), real.c_str()) != 0) {
        ok = false;
        err = errno;
        at = real;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = err;
        return notreplaced;
    }
    replaceio.done(tmprenamed);
    if (!syncdir(real, replaceio.dirsync)) {
        at = dirof(real);
        return notreplaced;
    }
    return replaced;
}
