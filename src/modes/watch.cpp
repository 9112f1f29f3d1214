#include "modes/watch.h"

#include "base/dirs.h"
#include "base/say.h"
#include "base/seams.h"
#include "base/stop.h"
#include "dos/dospath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// What is written to the log, and the log renamed or removed under its name.
static const uint32_t logmask =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// Files that appear, go or are written in a directory: a new log, BASE.cfg or BASE.lgc
// saved or put in place by a rename.
static const uint32_t dirmask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR | IN_MASK_ADD;

static void giveup(Watch &w, const std::string &what, int err)
{
    warn("quillon: inotify cannot watch %s (%s); the files are looked at once a "
         "second\n",
         what.c_str(), std::strerror(err));
    if (w.ifd >= 0) close(w.ifd);
    w.ifd = w.wlog = w.wusers = -1;
}

static bool watchdir(Watch &w, const std::string &dir)
{
    if (w.ifd < 0) return false;
    if (inotify_add_watch(w.ifd, dir.c_str(), dirmask) >= 0) return true;
    giveup(w, dir, errno);
    return false;
}

void startwatch(Watch &w, bool poll, const std::string &logpath, const std::string &cfgpath)
{
    w = {-1, -1, 0, 0, -1, 0, 0, false};
    if (poll) return;
    w.ifd = watchio.init(IN_NONBLOCK | IN_CLOEXEC);
    if (w.ifd < 0) {
        warn("quillon: inotify cannot be had (%s); the files are looked at once a second\n",
             std::strerror(errno));
        return;
    }
    if (watchdir(w, dirof(logpath)) && watchdir(w, dirof(cfgpath))) rewatch(w, logpath);
}

void rewatch(Watch &w, const std::string &logpath)
{
    struct stat st;
    if (w.ifd < 0 || stat(logpath.c_str(), &st) != 0) return;
    if (w.wlog >= 0 && st.st_dev == w.dev && st.st_ino == w.ino) return;
    if (w.wlog >= 0) inotify_rm_watch(w.ifd, w.wlog);
    w.wlog = inotify_add_watch(w.ifd, logpath.c_str(), logmask);
    if (w.wlog < 0) {
        giveup(w, logpath, errno);
        return;
    }
    w.dev = st.st_dev;
    w.ino = st.st_ino;
}

void watchlog(Watch &w, const std::string &logpath)
{
    struct stat st;
    std::string dir = dirof(logpath);
    if (w.ifd >= 0 && stat(dir.c_str(), &st) == 0 && watchdir(w, dir)) rewatch(w, logpath);
}

void watchusers(Watch &w, const std::string &userspath)
{
    struct stat st;
    if (w.ifd < 0 || stat(userspath.c_str(), &st) != 0) return;
    if (w.wusers >= 0 && st.st_dev == w.udev && st.st_ino == w.uino) return;
    if (w.wusers >= 0) inotify_rm_watch(w.ifd, w.wusers);
    w.wusers = inotify_add_watch(w.ifd, userspath.c_str(), logmask);
    w.users = true;           // the file is another one
    if (w.wusers < 0) return; // the look takes it anew every time
    w.udev = st.st_dev;
    w.uino = st.st_ino;
}

// Reads away every event queued: whatever they say, the caller looks at the files; one of
// USERS.BBS's watch (or a queue that overflowed) is remembered.
static void drain(Watch &w)
{
    alignas(struct inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(w.ifd, buf, sizeof buf)) > 0)
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= n;) {
            struct inotify_event ev;
            std::memcpy(&ev, buf + at, sizeof ev);
            if (ev.wd == w.wusers || (ev.mask & IN_Q_OVERFLOW)) w.users = true;
            at += (ssize_t)(sizeof ev + ev.len);
        }
}

bool userswritten(Watch &w)
{
    if (w.ifd >= 0) drain(w);
    bool was = w.users || w.ifd < 0 || w.wusers < 0;
    w.users = false;
    return was;
}

void waitchange(Watch &w, int ms)
{
    struct pollfd fds[2];
    nfds_t n = 0;
    if (stopfd() >= 0) fds[n++] = {stopfd(), POLLIN, 0};
    if (w.ifd >= 0) fds[n++] = {w.ifd, POLLIN, 0};
    int got = poll(fds, n, ms < 0 ? 0 : ms > watchio.lookms ? watchio.lookms : ms);
    if (got > 0 && w.ifd >= 0) drain(w);
}
