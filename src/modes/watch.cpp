#include "modes/watch.h"

#include "base/dirs.h"
#include "base/say.h"
#include "dos/dospath.h"

#include <cerrno>
#include <cstring>
#include <vector>

int lookms = 1000;

static void giveup(Watch &w, const std::string &what, int err)
{
    warn("quillon: inotify cannot watch %s (%s); the files are looked at once a "
         "second\n",
         what.c_str(), std::strerror(err));
    if (w.ifd >= 0) os.close(w.ifd);
    w.ifd = w.wlog = w.wusers = -1;
}

static bool watchdir(Watch &w, const std::string &dir)
{
    if (w.ifd < 0) return false;
    if (os.watchdir(w.ifd, dir.c_str()) >= 0) return true;
    giveup(w, dir, errno);
    return false;
}

void startwatch(Watch &w, bool poll, const std::string &logpath, const std::string &cfgpath)
{
    w = {-1, -1, {0, 0}, -1, {0, 0}, false};
    if (poll) return;
    w.ifd = os.watchstart();
    if (w.ifd < 0) {
        warn("quillon: inotify cannot be had (%s); the files are looked at once a second\n",
             std::strerror(errno));
        return;
    }
    if (watchdir(w, dirof(logpath)) && watchdir(w, dirof(cfgpath))) rewatch(w, logpath);
}

void rewatch(Watch &w, const std::string &logpath)
{
    FileInfo fi;
    if (w.ifd < 0 || os.pathinfo(logpath.c_str(), fi) != 0) return;
    if (w.wlog >= 0 && fi.id.dev == w.id.dev && fi.id.ino == w.id.ino) return;
    if (w.wlog >= 0) os.unwatch(w.ifd, w.wlog);
    w.wlog = os.watchfile(w.ifd, logpath.c_str());
    if (w.wlog < 0) {
        giveup(w, logpath, errno);
        return;
    }
    w.id = fi.id;
}

void watchlog(Watch &w, const std::string &logpath)
{
    FileInfo fi;
    std::string dir = dirof(logpath);
    if (w.ifd >= 0 && os.pathinfo(dir.c_str(), fi) == 0 && watchdir(w, dir)) rewatch(w, logpath);
}

void watchusers(Watch &w, const std::string &userspath)
{
    FileInfo fi;
    if (w.ifd < 0 || os.pathinfo(userspath.c_str(), fi) != 0) return;
    if (w.wusers >= 0 && fi.id.dev == w.uid.dev && fi.id.ino == w.uid.ino) return;
    if (w.wusers >= 0) os.unwatch(w.ifd, w.wusers);
    w.wusers = os.watchfile(w.ifd, userspath.c_str());
    w.users = true;           // the file is another one
    if (w.wusers < 0) return; // the look takes it anew every time
    w.uid = fi.id;
}

// Reads away what the watch heard: whatever it is, the caller looks at the files; a change
// heard by USERS.BBS's watch (or heard by none, since the system lost track) is remembered.
static void drain(Watch &w)
{
    std::vector<int> heard;
    os.watchheard(w.ifd, heard);
    for (int h : heard)
        if (h == w.wusers || h < 0) w.users = true;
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
    os.waitchange(w.ifd, ms < 0 ? 0 : ms > lookms ? lookms : ms);
    if (w.ifd >= 0) drain(w);
}
