#include "modes/watch.h"

#include "base/dirs.h"
#include "base/say.h"
#include "dos/dospath.h"

#include <cerrno>
#include <cstring>

int lookms = 1000;

static void giveup(Watch &w, const std::string &what, int err)
{
    warn("quillon: inotify cannot watch %s (%s); the files are looked at once a "
         "second\n",
         what.c_str(), std::strerror(err));
    if (w.ifd >= 0) os.close(w.ifd);
    w.ifd = w.wlog = -1;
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
    w = {-1, -1, {0, 0}};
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

void waitchange(Watch &w, int ms)
{
    os.waitchange(w.ifd, ms < 0 ? 0 : ms > lookms ? lookms : ms);
}
