#include "modes/takenew.h"

#include "base/say.h"
#include "base/status.h"
#include "base/wholeio.h"
#include "dos/dfile.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "dos/readfail.h"
#include "dos/samefile.h"
#include "modes/filesig.h"
#include "os/os.h"
#include "pos/identity.h"
#include "pos/lastline.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

bool loadpos(NewRun &nr, const RunConfig &cf)
{
    std::string why;
    const char *pos = cf.names.pos.c_str();
    int got = readpos(pos, nr.lp, nr.pf, why);
    nr.haspos = got == pos_read;
    if (got == pos_none) {
        if (nr.fromstart)
            warn("quillon: %s holds no position yet: taking %s from its start (--from-start)\n",
                 pos, cf.rs.log);
        else if (nr.appeared)
            warn("quillon: %s holds no position yet: taking %s from its start, since it "
                 "appeared after the follow started\n",
                 pos, cf.rs.log);
        else
            warn("quillon: %s holds no position yet: starting at the end of %s (--from-start "
                 "takes it from its start)\n",
                 pos, cf.rs.log);
        return true;
    }
    if (got == pos_read) {
        // The settings may name the same log otherwise now; the position keeps their name.
        // Another log is left when the log is taken (leavelog).
        if (samepath(nr.lp.log, cf.rs.log))
            std::snprintf(nr.lp.log, sizeof nr.lp.log, "%s", cf.rs.log);
        return true;
    }
    if (got == pos_bad) faillasting(true);
    say("Error in %s: %s\n\r", pos, why.c_str());
    startover(pos, cf.names.base.c_str());
    return false;
}

// The position at the start of the log now at the path.
static void fromstart(NewRun &nr, const RunConfig &cf)
{
    LateLog late = nr.lp.late; // the rotated log stays remembered
    nr.lp = {};
    nr.lp.late = late;
    nr.eoftold = false;
    std::snprintf(nr.lp.log, sizeof nr.lp.log, "%s", cf.rs.log);
}

// The position's identity taken in the log open as f at nr.lp.pos. A log cut under the run
// keeps no identity: the next run then takes it from its start. False (printed) when it
// cannot be read: taking it as cut would make the next run post the whole log again.
static bool keepid(NewRun &nr, dfile *f)
{
    if (takeid(dfileno(f), nr.lp.pos, nr.lp.id)) return true;
    if (errno != ENODATA) {
        readfail(dname(f), errno);
        return false;
    }
    nr.lp.id = {};
    return true;
}

// Saves nr.lp, in the log open as f, and makes it durable before the run goes on; nothing is
// written when it is what BASE.pos holds already. One whose log cannot be read keeps the
// position saved before.
static bool savepos(NewRun &nr, const RunConfig &cf, dfile *f)
{
    if (cf.dry) return true; // a dry run leaves the position as it was
    if (nr.inlate) {
        // In the rotated log: the position in the log at the path stays as it is.
        nr.mainlp.late.pos = nr.lp.pos;
        LogPos w = nr.mainlp;
        std::string at;
        if (writepos(cf.names.pos.c_str(), w, nr.pf, at)) return true;
        int err = errno;
        say("Error Writing %s\n\r", cf.names.pos.c_str());
        warn("quillon: %s: %s\n", at.c_str(), std::strerror(err));
        return false;
    }
    uint64_t was = nr.lp.id.mtime;
    if (!keepid(nr, f)) return false;
    // A log written to after the position, which stays, keeps the position file as it is.
    LogPos same = nr.lp;
    same.id.mtime = was;
    if (nr.pf.inplace && formatpos(same) == nr.pf.text) nr.lp.id.mtime = was;
    const char *pos = cf.names.pos.c_str();
    std::string at;
    if (writepos(pos, nr.lp, nr.pf, at)) return true;
    int err = errno;
    say("Error Writing %s\n\r", pos);
    warn("quillon: %s: %s\n", at.c_str(), std::strerror(err));
    return false;
}

// One pass over f from nr.lp up to limit. With h, each match is handed to it and the
// position saved after each one that wrote something; nr.lp is where the pass ended. A stop
// asked ends it after the match handled, or before the match that it left unposted.
static bool pass(NewRun &nr, const RunConfig &cf, dfile *f, int64_t limit, Handler *h)
{
    startscan(nr.ls, f, cf.rs.ttscan, nr.lp.pos, nr.lp.st);
    scanto(nr.ls, limit);
    Match m;
    while (!os.stopasked() && nextmatch(nr.ls, m)) {
        if (readfailed(f)) return false;
        if (!h) continue;
        int got = handlematch(*h, m);
        if (got == match_failed) return false;
        if (got == match_stopped) return true; // the position stays before the match
        nr.lp.pos = scanat(nr.ls, nr.lp.st);
        // A match that wrote nothing (a caller not in USERS.BBS, mode "!" without the
        // report) does no harm when a run killed after it takes it again.
        if (h->wrote && !savepos(nr, cf, f)) return false;
    }
    if (readfailed(f)) return false;
    nr.lp.pos = scanat(nr.ls, nr.lp.st);
    return true;
}

// The size of the file open as f; -1 with errno set when it cannot be had.
static int64_t filesize(dfile *f)
{
    FileInfo fi;
    return os.fdinfo(dfileno(f), fi) == 0 ? fi.size : -1;
}

// The log's complete lines from nr.lp on, taken in one pass; then the byte 26 that ended
// the text early, if the log goes on after it, told once for each log a run takes.
static bool takelines(NewRun &nr, const RunConfig &cf, dfile *f, Handler *h)
{
    int64_t size = filesize(f), limit = size < 0 ? -1 : lastline(dfileno(f), nr.lp.pos, size);
    if (limit < 0) {
        readfail(dname(f), errno);
        return false;
    }
    if (!pass(nr, cf, f, limit, h)) return false;
    if (nr.eoftold || nr.lp.pos + 1 >= size) return true;
    unsigned char c;
    if (!preadall(dfileno(f), &c, 1, nr.lp.pos)) {
        if (errno == ENODATA) return true; // cut meanwhile: no byte there to tell of
        readfail(dname(f), errno);
        return false;
    }
    if (c == 26) {
        nr.eoftold = true;
        warn("quillon: %s: a byte 26 at offset %" PRId64 " ends its readable text; the lines "
             "after it are never read\n",
             nr.lp.log, (int64_t)nr.lp.pos);
    }
    return true;
}

// A log without a position: from its start, or from the end of its complete lines with the
// section state there, as --mark takes it, nothing before it handled.
static bool startlog(NewRun &nr, const RunConfig &cf, dfile *bbslog)
{
    bool start = nr.fromstart || nr.appeared;
    nr.appeared = false;
    fromstart(nr, cf);
    nr.lp.late = {}; // a rotated log of a log left is not taken on
    nr.haspos = true;
    return start || takelines(nr, cf, bbslog, nullptr);
}

// What f, the log the position was taken in, gained after the position: to its end, since
// nothing is written to it any more (it was rotated away). False as for takenew.
static bool takerest(NewRun &nr, const RunConfig &cf, dfile *f, Handler &h)
{
    int64_t size = filesize(f);
    if (size < 0) {
        readfail(dname(f), errno);
        return false;
    }
    return pass(nr, cf, f, size, &h);
}

// Whether the open file f is the file the position was taken in, holding before the
// position what it held then (its device and inode, its checksums): 1 or 0; -1 (printed)
// when it cannot be read.
static int holdspos(const NewRun &nr, dfile *f)
{
    int fd = dfileno(f);
    int of = nr.haspos ? isfileof(fd, nr.lp) : 0;
    if (of < 0) {
        readfail(dname(f), errno);
        return -1;
    }
    if (!of) return 0;
    switch (bycontent(fd, nr.lp)) {
    case log_same: return 1;
    case log_unread: readfail(dname(f), errno); return -1;
    default: return 0; // changed under the position: the log at the path decides
    }
}

bool takeheld(NewRun &nr, const RunConfig &cf, dfile *f, Handler &h)
{
    int in = holdspos(nr, f);
    if (in <= 0) return in == 0;
    if (!takerest(nr, cf, f, h)) return false;
    if (os.stopasked()) return true;
    // What the log at the path is, is judged against the old file's end, where the position
    // is now, also when that rest held no match and nothing was saved.
    return keepid(nr, f);
}

// Where the log at the settings' path is taken from when the position is given up for it.
static const char *startfrom(const NewRun &nr)
{
    return nr.fromstart  ? "from its start (--from-start)"
           : nr.appeared ? "from its start when it appears"
                         : "from its end (--from-start takes it from its start)";
}

bool leavelog(NewRun &nr, const RunConfig &cf, dfile *held, Handler &h)
{
    std::string old = nr.lp.log;
    int in = held ? holdspos(nr, held) : 0;
    dfile *f = in ? held : nullptr;
    // Not the file held (a follow started after the change holds the new log): the old path.
    if (!in && sigof(old.c_str()).there) {
        f = openfile(old.c_str(), "rt", "Error Opening %s\n\r");
        if (!f) return false;
        in = holdspos(nr, f);
    }
    const char *cfg = cf.names.cfg.c_str(), *pos = cf.names.pos.c_str();
    if (in > 0)
        warn("quillon: %s names another log now: %s, not %s, in which %s holds the position; "
             "what %s gained since is taken first, then %s %s\n",
             cfg, cf.rs.log, old.c_str(), pos, old.c_str(), cf.rs.log, startfrom(nr));
    else if (in == 0)
        warn("quillon: %s names another log now: %s, not %s, in which %s holds the position; "
             "that log is not found any more, so %s is taken %s\n",
             cfg, cf.rs.log, old.c_str(), pos, cf.rs.log, startfrom(nr));
    bool ok = in <= 0 ? in == 0 : takerest(nr, cf, f, h);
    if (f && f != held) dclose(f);
    if (!ok || os.stopasked()) return ok;
    nr.haspos = false;
    return true;
}

// What the file at path gained after the position, or all of it from its start: a log
// rotated away, written to no more.
static bool takefile(NewRun &nr, const RunConfig &cf, const std::string &path, Handler &h)
{
    dfile *f = openfile(path.c_str(), "rt", "Error Opening %s\n\r");
    if (!f) return false;
    bool ok = takerest(nr, cf, f, h);
    dclose(f);
    return ok;
}

// Says what lines may be lost: the rest of the file the position was taken in, which is
// nowhere to be found, or logs rotated since that were compressed.
static void tellloss(const RunConfig &cf, const LogPlan &plan, int64_t pos, const char *first)
{
    if (!plan.gone && plan.packed.empty()) return;
    std::string why = plan.gone ? "the file that position is in (device and inode as " +
                                      cf.names.pos + " holds them) is no longer there"
                                : "";
    for (const std::string &p : plan.packed)
        why += (why.empty() ? "" : "; ") + p + " is compressed";
    warn("quillon: lines between offset %" PRId64 " of the log %s was taken in and the start "
         "of %s may be lost: %s (logrotate's delaycompress keeps a rotated log readable "
         "until the next rotation)\n",
         (int64_t)pos, cf.names.pos.c_str(), first, why.c_str());
}

// Takes what the plan puts before the log at the path: the old file's rest, then each log
// rotated between, from its start. Stopped (stopasked) with the position in one of them.
static bool takebefore(NewRun &nr, const RunConfig &cf, const LogPlan &plan, Handler &h)
{
    if (!plan.rest.empty()) {
        if (!takefile(nr, cf, plan.rest, h)) return false;
        if (os.stopasked()) return true;
    }
    for (const std::string &b : plan.between) {
        if (!cf.quiet)
            warn("quillon: %s was rotated after %s was taken: it is scanned from its start\n",
                 b.c_str(), cf.names.pos.c_str());
        fromstart(nr, cf);
        if (!takefile(nr, cf, b, h)) return false;
        if (os.stopasked()) return true;
    }
    return true;
}

// The time of day in seconds since 1970, by the system clock.
static int64_t wallseconds()
{
    return os.walltime() / 1000000000;
}

// Remembers the file at path, taken to nr.lp.pos, as the rotated log that may still be
// written to.
static void keeplate(NewRun &nr, const std::string &path)
{
    FileInfo fi;
    if (os.pathinfo(path.c_str(), fi) != 0) return;
    nr.lp.late = {fi.id.dev, fi.id.ino, nr.lp.pos, fi.size, (uint64_t)fi.mtime, wallseconds()};
}

// The complete lines of f, the rotated log, after late.pos: the section state there from a
// pass over what comes before, nothing handled, then a pass that hands each match to h, while
// saves keep the main position.
static bool latelines(NewRun &nr, const RunConfig &cf, dfile *f, Handler &h)
{
    LogPos main = nr.lp;
    int64_t from = main.late.pos;
    FileInfo st;
    if (os.fdinfo(dfileno(f), st) != 0) {
        readfail(cf.rs.log, errno);
        return false;
    }
    int64_t limit = lastline(dfileno(f), from, st.size);
    if (limit < 0) {
        readfail(cf.rs.log, errno);
        return false;
    }
    nr.lp = {};
    std::snprintf(nr.lp.log, sizeof nr.lp.log, "%s", main.log);
    bool ok = pass(nr, cf, f, from, nullptr);
    nr.inlate = true;
    nr.mainlp = main;
    ok = ok && pass(nr, cf, f, limit, &h);
    nr.inlate = false;
    main.late.pos = nr.lp.pos;
    nr.lp = main;
    return ok;
}

bool takelate(NewRun &nr, const RunConfig &cf, dfile *held, Handler &h)
{
    LateLog &late = nr.lp.late;
    if (!nr.haspos || (late.dev == 0 && late.ino == 0)) return true;
    std::string path, real;
    FileInfo st;
    bool there;
    if (held)
        there = os.fdinfo(dfileno(held), st) == 0 && st.links > 0 && st.id.dev == late.dev &&
                st.id.ino == late.ino;
    else
        there = dospath(cf.rs.log, real) && findbyid(real, cf.rotated, late.dev, late.ino, path) &&
                os.pathinfo(path.c_str(), st) == 0;
    int64_t now = wallseconds();
    if (there && (st.size != late.size || (uint64_t)st.mtime != late.mtime)) {
        late.size = st.size;
        late.mtime = (uint64_t)st.mtime;
        late.seen = now;
    } else if (there && now - late.seen >= lateidle) {
        there = false;
    }
    if (!there || st.size < late.pos) {
        late = {};
        return true;
    }
    if (st.size == late.pos) return true;
    dfile *f = held ? held : openfile(path.c_str(), "rt", "Error Opening %s\n\r");
    if (!f) return false;
    bool ok = latelines(nr, cf, f, h);
    if (f != held) dclose(f);
    return ok;
}

bool takenew(NewRun &nr, const RunConfig &cf, dfile *bbslog, Handler &h)
{
    std::string real;
    const char *pos = cf.names.pos.c_str();
    bool moved = true; // the position is no longer the one BASE.pos holds
    LogPlan plan;
    if (nr.haspos && !samepath(nr.lp.log, cf.rs.log)) {
        if (!leavelog(nr, cf, nullptr, h)) return false;
        // Stopped in the old log: the position stays there, where the next run finds it.
        if (os.stopasked()) return true;
    }
    if (!nr.holdslate && !takelate(nr, cf, nullptr, h)) return false;
    if (os.stopasked()) return true;
    if (!nr.haspos) {
        if (!startlog(nr, cf, bbslog)) return false;
    } else if (!dospath(cf.rs.log, real)) {
        // The log was opened at this path; a drive map gone since is a failed read.
        readfail(cf.rs.log, errno);
        return false;
    } else {
        logfate fate = decidelog(dfileno(bbslog), real, cf.rotated, nr.lp, plan);
        int64_t was = nr.lp.pos;
        const char *first = plan.between.empty() ? cf.rs.log : plan.between[0].c_str();
        switch (fate) {
        case log_same: moved = false; break;
        case log_rotated:
        case log_copied:
            if (!cf.quiet)
                warn(fate == log_rotated
                         ? "quillon: %s was rotated: what %s gained since %s is scanned first, "
                           "then the new log from its start\n"
                         : "quillon: %s was copied and cut: what its copy %s holds after %s is "
                           "scanned first, then the log from its start\n",
                     cf.rs.log, plan.rest.c_str(), pos);
            tellloss(cf, plan, was, first);
            if (!takebefore(nr, cf, plan, h)) return false;
            // Stopped in an old log: the position stays there, where the next run finds it.
            if (os.stopasked()) return true;
            // A BBS that keeps its log open may still write to the log it had open, renamed.
            // The log taken last is remembered: a BBS that keeps its log open may still write
            // to it, renamed, and it is no log between at the next decision.
            keeplate(nr, plan.between.empty() ? plan.rest : plan.between.back());
            fromstart(nr, cf);
            break;
        case log_trimmed: {
            if (!cf.quiet)
                warn("quillon: %s was trimmed or edited before the position in %s: going on "
                     "after the last bytes taken, found at offset %" PRId64 "\n",
                     cf.rs.log, pos, (int64_t)plan.keptat);
            int64_t after = plan.keptat + (int64_t)nr.lp.id.nkept;
            if (!takebefore(nr, cf, plan, h)) return false;
            if (os.stopasked()) return true;
            // The section state there is the one a pass from the log's start gives.
            fromstart(nr, cf);
            if (!pass(nr, cf, bbslog, after, nullptr)) return false;
            break;
        }
        case log_unread: readfail(dname(bbslog), errno); return false;
        case log_other:
            warn("quillon: %s is not the log %s was taken in (it was replaced, cut or "
                 "rotated): scanning it from its start\n",
                 cf.rs.log, pos);
            tellloss(cf, plan, was, first);
            if (!takebefore(nr, cf, plan, h)) return false;
            if (os.stopasked()) return true;
            if (!plan.between.empty()) keeplate(nr, plan.between.back());
            fromstart(nr, cf);
            break;
        }
    }
    // Saved before anything is posted when it moved or the file is not there to be written
    // in place (then made anew): a position file that cannot be written is found here.
    if (!cf.dry && !canwritepos(pos, nr.pf)) nr.pf.inplace = false;
    if ((moved || !nr.pf.inplace) && !savepos(nr, cf, bbslog)) return false;
    if (nr.tellfollow) {
        nr.tellfollow = false;
        if (!cf.quiet)
            warn("quillon: following %s from offset %" PRId64 "\n", cf.rs.log, (int64_t)nr.lp.pos);
    }
    return takelines(nr, cf, bbslog, &h) && savepos(nr, cf, bbslog);
}

bool marklog(NewRun &nr, const RunConfig &cf)
{
    dfile *bbslog = openfile(cf.rs.log, "rt", "Error Opening %s\n\r");
    if (!bbslog) return false;
    fromstart(nr, cf);
    if (!takelines(nr, cf, bbslog, nullptr) || !savepos(nr, cf, bbslog)) return false;
    say("Position kept in %s: %s at offset %" PRId64 "\n", cf.names.pos.c_str(), cf.rs.log,
        (int64_t)nr.lp.pos);
    return true;
}
