#include "modes/follow.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "dos/samefile.h"
#include "modes/filesig.h"
#include "modes/reload.h"
#include "modes/watch.h"
#include "msgbase/area.h"
#include "os/os.h"
#include "pos/identity.h"
#include "pos/lock.h"

#include <cerrno>
#include <cstdio>
#include <string>

enum {
    lockretry = 250, // milliseconds between two tries of a lock another run holds
    logretry = 250,  // milliseconds between two looks for a log that does not exist yet
};

// What the follow knows of the files under it between two looks.
struct Follow {
    dfile *bbslog; // the log as last opened at its path
    SettingsWatch sw;
    Watch w;
    FileSig locked;        // BASE.cfg as its lock was taken
    bool paused;           // BASE.cfg was replaced and another run holds the new file's lock
    FileSig taken;         // the open log when its lines were last taken
    bool done;             // the open log is left: the settings name another, taken once there
    dfile *late;           // the rotated log BASE.pos remembers (a BBS may still write to it)
    FileSig users, logout; // what the paths of USERS.BBS and BASE.log named at the last look
};

// Waits ms milliseconds, or until a stop is asked, before a follow's start looks again.
static void rest(int ms)
{
    Watch none = {-1, -1, {0, 0}, -1, {0, 0}, false};
    waitchange(none, ms);
}

bool startfollow(const char *cfgname, const char *base)
{
    os.catchstop();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool said = false;
    while (lockbase(cfgname) == lock_taken) {
        if (!said)
            warn("quillon: another run of %s holds the lock on %s; the follow waits until "
                 "it ends\n",
                 base, cfgname);
        said = true;
        rest(lockretry);
        if (os.stopasked()) return false;
    }
    return true;
}

bool waitforlog(const char *log, bool &waited)
{
    FileSig s = sigof(log);
    waited = false;
    if (s.there || s.err != ENOENT) return true;
    waited = true;
    warn("quillon: %s does not exist yet; the follow waits for it\n", log);
    while (!s.there && s.err == ENOENT) {
        rest(logretry);
        if (os.stopasked()) return false;
        s = sigof(log);
    }
    return true;
}

enum { lock_kept, lock_waiting, lock_lost };

// The lock stays with the file at BASE.cfg's path: an editor that saves by a rename leaves
// the lock on the old file. While another run holds the new file's lock the log waits;
// once it is taken, BASE.pos is read again, since that run may have moved the position.
static int keeplock(NewRun &nr, const RunConfig &cf, Follow &fw)
{
    const char *cfgname = cf.names.cfg.c_str();
    FileSig now = sigof(cfgname);
    if (!now.there || sameinode(now, fw.locked)) return lock_kept;
    if (lockbase(cfgname) == lock_taken) {
        if (!fw.paused)
            warn("quillon: %s was replaced and another run holds its lock; the follow waits "
                 "until it ends\n",
                 cfgname);
        fw.paused = true;
        return lock_waiting;
    }
    fw.locked = now;
    if (!fw.paused) return lock_kept;
    fw.paused = false;
    return loadpos(nr, cf) ? lock_kept : lock_lost;
}

// Opens f again when its path names another file than at the last look (USERS.BBS restored,
// BASE.log rotated by a rename). A file only read is kept while its path names none; a file
// appended to is created anew. One that cannot be opened leaves the old stream in use.
static void reopen(dfile *&f, const char *path, const char *mode, FileSig &seen)
{
    FileSig now = sigof(path);
    if (sameinode(now, seen) || (!now.there && !seen.there)) return;
    seen = now;
    if (!now.there && mode[0] == 'r') return;
    dfile *g = openfile(path, mode, "Error Opening %s\n\r");
    if (!g) {
        warn("quillon: %s names another file now, which cannot be opened; the one opened "
             "before stays in use\n",
             path);
        return;
    }
    if (dclose(f) != 0) warn("quillon: the file replaced at %s could not be written out\n", path);
    f = g;
    seen = sigoffd(dfileno(g));
}

// The settings name another log now (now is what its path names): the rest of the file
// held open, when the position is in it, and then the log at the new path as one without a
// position: from its end, or from its start when it appears later.
static bool switchlog(NewRun &nr, const RunConfig &cf, Handler &h, Follow &fw, const FileSig &now)
{
    nr.appeared = !now.there;
    if (!leavelog(nr, cf, fw.bbslog, h)) return false;
    if (nr.haspos) { // stopped in the old log: the position stays there
        nr.appeared = false;
        return true;
    }
    fw.done = true;
    nr.tellfollow = true;
    std::string real;
    if (dospath(cf.rs.log, real)) watchlog(fw.w, real);
    if (!now.there) warn("quillon: %s does not exist yet; the follow waits for it\n", cf.rs.log);
    return true;
}

// Takes what the log gained. While its path names no file (rotated away, the new log not
// made yet) the file held open may still gain lines: the BBS writes to it until it opens its
// log again. When the path names another file, the rest of the file held open is taken first,
// when the position is in it, and then the new one as --new takes it.
// Keeps old, the log held before the one now at the path, open as the rotated log to take on
// when the position remembers it as such; else closes it, as the rotated log given up.
static void keepheld(const NewRun &nr, Follow &fw, dfile *old)
{
    FileSig s = old ? sigoffd(dfileno(old)) : FileSig{};
    const LateLog &l = nr.lp.late;
    if (s.there && s.id.dev == l.dev && s.id.ino == l.ino) {
        if (fw.late && fw.late != old) dclose(fw.late);
        fw.late = old;
        return;
    }
    if (old) dclose(old);
    if (fw.late && (l.dev != 0 || l.ino != 0)) return;
    if (fw.late) dclose(fw.late);
    fw.late = nullptr;
}

static bool takelog(NewRun &nr, const RunConfig &cf, Handler &h, Follow &fw)
{
    bool late = takelate(nr, cf, fw.late, h);
    keepheld(nr, fw, nullptr);
    if (!late || os.stopasked()) return late;
    FileSig now = sigof(cf.rs.log), held = sigoffd(dfileno(fw.bbslog));
    if (!now.there && now.err != ENOENT) {
        // Not "no such file": whatever keeps the path from being looked at ends the follow.
        dfile *f = openfile(cf.rs.log, "rt", "Error Opening %s\n\r");
        if (!f) return false;
        dclose(f);
        return true;
    }
    if (nr.haspos && !samepath(nr.lp.log, cf.rs.log)) {
        if (!switchlog(nr, cf, h, fw, now)) return false;
        if (os.stopasked()) return true;
    }
    if (fw.done && !now.there) return true; // the new log is waited for
    if (!fw.done && (!now.there || sameinode(now, held))) {
        if (samesig(held, fw.taken)) return true;
        fw.taken = held;
        return takenew(nr, cf, fw.bbslog, h);
    }
    dfile *f = openfile(cf.rs.log, "rt", "Error Opening %s\n\r");
    if (!f) return false;
    bool ok = fw.done || takeheld(nr, cf, fw.bbslog, h);
    if (!ok || os.stopasked()) {
        dclose(f);
        return ok;
    }
    dfile *old = fw.bbslog;
    fw.bbslog = f;
    fw.done = false;
    std::string real;
    if (dospath(cf.rs.log, real)) rewatch(fw.w, real);
    fw.taken = sigoffd(dfileno(f));
    ok = takenew(nr, cf, f, h);
    keepheld(nr, fw, old);
    return ok;
}

// One look at the files: the lock, the settings, files replaced, the log. Gives the
// milliseconds to wait before the next look; ok false when the follow must end.
static int look(NewRun &nr, RunConfig &cf, Handler &h, Follow &fw, bool &ok)
{
    arealook();
    int lock = keeplock(nr, cf, fw);
    ok = lock != lock_lost;
    if (lock != lock_kept) return lockretry;
    int waitms = lookms;
    dfile *held = h.bbsuser;
    if (rereadsettings(cf, nr, h, fw.sw, waitms) != settings_ready) return waitms;
    // A USERS.BBS that the settings name anew was opened as they were read.
    if (h.bbsuser != held) fw.users = sigoffd(dfileno(h.bbsuser));
    reopen(h.bbsuser, cf.hs.users, "rb", fw.users);
    std::string users;
    if (dospath(cf.hs.users, users)) watchusers(fw.w, users);
    // USERS.BBS taken for the look now, before a match waits for it; a read that fails is
    // tried again, and said, by the first lookup.
    newlook(h.ix, !userswritten(fw.w));
    takeusers(h.bbsuser, h.ix);
    reopen(h.logout, cf.names.log.c_str(), "at", fw.logout);
    h.indexed = false; // the index is checked against the area again before the look posts
    ok = takelog(nr, cf, h, fw);
    return lookms;
}

bool follow(NewRun &nr, RunConfig &cf, dfile *bbslog, Handler &h, bool poll)
{
    Follow fw = {};
    const char *cfgname = cf.names.cfg.c_str();
    fw.bbslog = bbslog;
    nr.holdslate = true;
    fw.locked = sigof(cfgname);
    startsettings(fw.sw, cfgname, cf.names.lgc.c_str());
    fw.users = sigoffd(dfileno(h.bbsuser));
    fw.logout = sigoffd(dfileno(h.logout));
    // Both were opened through the drive map a moment ago; should it not name one of them
    // now (said by dospath), the follow only looks, once a second.
    std::string logpath, cfgpath;
    bool named = dospath(cf.rs.log, logpath) && dospath(cfgname, cfgpath);
    startwatch(fw.w, poll || !named, logpath, cfgpath);
    nr.tellfollow = true;
    bool ok = true;
    while (ok && !os.stopasked()) {
        int ms = look(nr, cf, h, fw, ok);
        std::fflush(stdout);
        if (ok && !os.stopasked()) waitchange(fw.w, ms);
    }
    if (fw.late) dclose(fw.late);
    if (ok)
        warn("quillon: %s ends the follow of %s; the position is kept in %s\n", os.stopasked(),
             cf.rs.log, cf.names.pos.c_str());
    return ok;
}
