#include "modes/driver.h"

#include "base/say.h"
#include "base/status.h"
#include "bbs/msgtext.h"
#include "modes/follow.h"
#include "modes/whole.h"
#include "msgbase/drypost.h"
#include "pos/lock.h"
#include "run/loadsettings.h"
#include "run/summary.h"
#include "run/tally.h"
#include "run/warnings.h"

// The steps the drivers share, in the order they come.

// Whether another run of the base holds its lock (taken here for the rest of the run
// otherwise): that one takes the new lines, so this one leaves, saying so.
static bool lockedout(const Run &r)
{
    const RunNames &n = r.cf.names;
    if (lockbase(n.cfg.c_str()) != lock_taken) return false;
    if (!r.cf.quiet)
        warn("quillon: another run of %s holds the lock on %s and takes the new lines; "
             "this one leaves\n",
             n.base.c_str(), n.cfg.c_str());
    return true;
}

// The position of a run that goes on from BASE.pos, not yet read.
static NewRun &newrun(Run &r)
{
    r.nr = std::make_unique<NewRun>();
    r.nr->fromstart = r.fromstart;
    return *r.nr;
}

static bool settings(Run &r)
{
    return loadcfg(r.cf.names, r.cf.rs);
}

// The host set-up, the summary (not with --quiet) and the message text.
static bool setup(Run &r)
{
    RunConfig &cf = r.cf;
    if (!loadhost(cf.names, cf.rs, cf.hs)) return false;
    if (!cf.quiet) summary(cf.rs, cf.hs);
    return loadtext(cf.names.lgc.c_str(), cf.outtext);
}

// A run that goes on from BASE.pos finds out whether it can post before it reports a match:
// it would otherwise report the same one again at every start.
static bool postable(const Run &r)
{
    const RunConfig &cf = r.cf;
    return canpost({cf.rs, cf.hs, cf.outtext, cf.names.hdr.c_str()}, cf.dry);
}

// The three streams, the warnings the log gives at its start, and the handler on them.
static bool streams(Run &r)
{
    if (!openstreams(r.cf, r.io)) return false;
    logwarnings(r.io.bbslog, r.cf.rs.log);
    r.h.cf = &r.cf;
    r.h.bbsuser = r.io.bbsuser;
    r.h.logout = r.io.logout;
    return true;
}

// The tally (not with --quiet).
static bool tally(Run &r, bool ok)
{
    if (!r.cf.quiet) telltally(r.h.tally, r.cf.hs.cvrt, r.cf.dry, r.cf.names.log.c_str());
    return ok;
}

static int plainfailure()
{
    return status_failed;
}

// A plain run: the whole log, from its first byte.
static int preparewhole(Run &r)
{
    return settings(r) && setup(r) && streams(r) ? run_ready : run_failed;
}

static bool takewhole(Run &r)
{
    return scanmatches(r.cf, r.io.bbslog, r.h);
}

// --new: what the log gained since BASE.pos. A failure that no restart mends ends it with
// status 3, so that a service stops trying again.
static int preparenew(Run &r)
{
    if (lockedout(r)) return run_left;
    NewRun &nr = newrun(r);
    bool ok = settings(r) && setup(r) && postable(r) && streams(r) && loadpos(nr, r.cf);
    return ok ? run_ready : run_failed;
}

static bool takenewlines(Run &r)
{
    return takenew(*r.nr, r.cf, r.io.bbslog, r.h);
}

// --follow: what the log gained since BASE.pos, then each line as it comes, until a stop is
// asked. Its start waits while another run holds the lock, and for a log not there yet.
static int preparefollow(Run &r)
{
    const RunNames &n = r.cf.names;
    if (!startfollow(n.cfg.c_str(), n.base.c_str())) return run_left;
    NewRun &nr = newrun(r);
    if (!settings(r) || !setup(r) || !postable(r)) return run_failed;
    // A log made after the follow started is new since then: taken from its start.
    if (!waitforlog(r.cf.rs.log, nr.appeared)) return run_left;
    return streams(r) && loadpos(nr, r.cf) ? run_ready : run_failed;
}

static bool takefollow(Run &r)
{
    return follow(*r.nr, r.cf, r.io.bbslog, r.h, r.poll);
}

// --mark: the position taken at the log's end; nothing else is read, nothing reported.
static int preparemark(Run &r)
{
    if (lockedout(r)) return run_left;
    newrun(r);
    return settings(r) ? run_ready : run_failed;
}

static bool takemark(Run &r)
{
    return marklog(*r.nr, r.cf);
}

static bool markdone(Run &, bool ok)
{
    return ok;
}

static const Driver wholedriver = {preparewhole, takewhole, tally, plainfailure};
static const Driver newdriver = {preparenew, takenewlines, tally, failstatus};
static const Driver followdriver = {preparefollow, takefollow, tally, failstatus};
static const Driver markdriver = {preparemark, takemark, markdone, plainfailure};

const Driver &driverfor(const Options &o)
{
    return o.follow ? followdriver : o.onlynew ? newdriver : o.mark ? markdriver : wholedriver;
}
