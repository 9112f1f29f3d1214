#include "takenew.h"

#include "dos/dospath.h"
#include "pos/identity.h"
#include "pos/lastline.h"
#include "run/openfile.h"
#include "run/screen.h"
#include "run/stop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void startover(const ScannerRun &r)
{
    warn("quillon: %s: delete it, or run \"quillon --mark %s\", to start over\n",
         r.names.pos.c_str(), r.names.base.c_str());
}

bool samepath(const char *a, const char *b)
{
    std::string ra, rb;
    return !std::strcmp(a, b) || (dospath(a, ra) && dospath(b, rb) && ra == rb);
}

bool loadpos(ScannerRun &r)
{
    std::string why;
    int got = readpos(r.names.pos.c_str(), r.lp, why);
    r.haspos = got == pos_read;
    if (got == pos_read && !samepath(r.lp.log, r.rs.log))
        why = std::string("it holds the position in ") + r.lp.log + ", not in " + r.rs.log;
    if (got == pos_none) return true;
    if (why.empty()) {
        // The settings may name the same log otherwise now; the position keeps their name.
        std::snprintf(r.lp.log, sizeof r.lp.log, "%s", r.rs.log);
        return true;
    }
    say("Error in %s: %s\n\r", r.names.pos.c_str(), why.c_str());
    startover(r);
    return false;
}

// The position at the start of the log now at the path.
static void fromstart(ScannerRun &r)
{
    r.lp = {};
    r.eoftold = false;
    std::snprintf(r.lp.log, sizeof r.lp.log, "%s", r.rs.log);
}

// Saves r.lp, in the log open as f.
static bool savepos(ScannerRun &r, dfile *f)
{
    if (r.dry) return true; // a dry run leaves the position as it was
    // A log cut under the run keeps no identity: the next run then takes it from its start.
    // One that cannot be read keeps the position saved before: taking it as cut would make
    // the next run post the whole log again.
    if (!takeid(dfileno(f), r.lp.pos, r.lp.id)) {
        if (errno != ENODATA) {
            readfail(r, errno);
            return false;
        }
        r.lp.id = {};
    }
    if (writepos(r.names.pos.c_str(), r.lp)) return true;
    int err = errno;
    say("Error Writing %s\n\r", r.names.pos.c_str());
    warn("quillon: %s: %s\n", r.names.pos.c_str(), std::strerror(err));
    return false;
}

// One pass over f from r.lp up to limit. With handle, each match is handled and the position
// saved after it; r.lp is where the pass ended. A stop asked ends it after the match handled.
static bool pass(ScannerRun &r, dfile *f, long limit, bool handle)
{
    startscan(r.ls, f, r.rs.ttscan, r.lp.pos, r.lp.st);
    scanto(r.ls, limit);
    Match m;
    while (!stopasked() && nextmatch(r.ls, m)) {
        if (readfailed(r, f)) return false;
        if (!handle) continue;
        if (!handlematch(r, m)) return false;
        r.lp.pos = scanat(r.ls, r.lp.st);
        if (!savepos(r, f)) return false;
    }
    if (readfailed(r, f)) return false;
    r.lp.pos = scanat(r.ls, r.lp.st);
    return true;
}

static long filesize(dfile *f)
{
    struct stat st;
    return fstat(dfileno(f), &st) == 0 ? (long)st.st_size : -1;
}

// The log's complete lines from r.lp on, taken in one pass; then the byte 26 that ended the
// text early, if the log goes on after it, told once for each log a run takes.
static bool takelines(ScannerRun &r, bool handle)
{
    dfile *f = r.io.bbslog;
    long size = filesize(f), limit = size < 0 ? -1 : lastline(dfileno(f), r.lp.pos, size);
    if (limit < 0) {
        readfail(r, errno);
        return false;
    }
    if (!pass(r, f, limit, handle)) return false;
    unsigned char c;
    if (!r.eoftold && r.lp.pos + 1 < size && pread(dfileno(f), &c, 1, r.lp.pos) == 1 && c == 26) {
        r.eoftold = true;
        warn("quillon: %s: a byte 26 at offset %ld ends its readable text; the lines "
             "after it are never read\n",
             r.rs.log, r.lp.pos);
    }
    return true;
}

bool takerest(ScannerRun &r, dfile *f)
{
    long size = filesize(f);
    return size >= 0 && pass(r, f, size, true);
}

// What the old log, rotated to oldpath, gained after the position.
static bool takeold(ScannerRun &r, const std::string &oldpath)
{
    dfile *f = openfile(oldpath.c_str(), "rt", "Error Opening %s\n\r");
    if (!f) return false;
    bool ok = takerest(r, f);
    dclose(f);
    return ok;
}

bool takenew(ScannerRun &r)
{
    std::string real, old;
    if (!r.haspos) {
        warn("quillon: %s does not exist yet: all of %s is scanned (\"quillon --mark %s\" "
             "would start at its end instead)\n",
             r.names.pos.c_str(), r.rs.log, r.names.base.c_str());
        fromstart(r);
        r.haspos = true;
    } else if (!dospath(r.rs.log, real)) {
        fromstart(r); // not reached: the log was just opened at this path
    } else {
        switch (decidelog(dfileno(r.io.bbslog), real, r.lp, old)) {
        case log_same: break;
        case log_rotated:
            warn("quillon: %s was rotated: what %s gained since %s is scanned first, "
                 "then the new log from its start\n",
                 r.rs.log, old.c_str(), r.names.pos.c_str());
            if (!takeold(r, old)) return false;
            // Stopped in the old log: the position stays there, where the next run finds it.
            if (stopasked()) return true;
            fromstart(r);
            break;
        case log_unread: readfail(r, errno); return false;
        case log_other:
            warn("quillon: %s is not the log %s was taken in (it was replaced, cut or "
                 "rotated): scanning it from its start\n",
                 r.rs.log, r.names.pos.c_str());
            fromstart(r);
            break;
        }
    }
    // Saved before anything is posted: a position file that cannot be written is found here.
    return savepos(r, r.io.bbslog) && takelines(r, true) && savepos(r, r.io.bbslog);
}

bool marklog(ScannerRun &r)
{
    r.io.bbslog = openfile(r.rs.log, "rt", "Error Opening %s\n\r");
    if (!r.io.bbslog) return false;
    fromstart(r);
    if (!takelines(r, false) || !savepos(r, r.io.bbslog)) return false;
    say("Position kept in %s: %s at offset %ld\n", r.names.pos.c_str(), r.rs.log, r.lp.pos);
    return true;
}
