#include "quillon.h"

#include "base/behind.h"
#include "base/say.h"
#include "base/status.h"
#include "dos/dfile.h"
#include "dos/dosboxconf.h"
#include "modes/follow.h"
#include "modes/takenew.h"
#include "modes/whole.h"
#include "msgbase/drypost.h"
#include "os/os.h"
#include "pos/lock.h"
#include "run/config.h"
#include "run/handler.h"
#include "run/lastresort.h"
#include "run/loadsettings.h"
#include "run/options.h"
#include "run/streams.h"
#include "run/summary.h"
#include "run/warnings.h"
#include "setup/setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// The scanner run: the settings, the host set-up, the summary, the message text, whether
// --new and --follow can post, the three streams, then the log taken as the options say, every
// match handed to the one handler, and the tally (--quiet leaves out the summary and the
// tally). The streams are closed by the caller.
static bool scannerrun(const char *b, const Options &o)
{
    // On the heap: the configuration, the handler's index and the scan's buffers are too
    // large for the stack. Only a run that goes on from BASE.pos keeps a NewRun.
    auto cfp = std::make_unique<RunConfig>();
    auto hp = std::make_unique<Handler>();
    std::unique_ptr<NewRun> nrp;
    if (o.onlynew || o.mark || o.follow) {
        nrp = std::make_unique<NewRun>();
        nrp->fromstart = o.fromstart;
    }
    RunConfig &cf = *cfp;
    Handler &h = *hp;
    cf.dry = o.dryrun;
    cf.missed = o.missed;
    cf.quiet = o.quiet;
    cf.exec = o.exec;
    cf.exectimeout = o.exectimeout;
    if (o.rotated) cf.rotated = o.rotated;
    cf.names = runnames(b);
    const RunNames &n = cf.names;

    if (cf.dry) warn("quillon: dry run: nothing is written\n");
    if (o.follow && !startfollow(n.cfg.c_str(), b)) return true;
    if ((o.onlynew || o.mark) && lockbase(n.cfg.c_str()) == lock_taken) {
        if (!o.quiet)
            warn("quillon: another run of %s holds the lock on %s and takes the new lines; "
                 "this one leaves\n",
                 b, n.cfg.c_str());
        return true;
    }
    if (!loadcfg(n, cf.rs)) return false;
    if (o.mark) return marklog(*nrp, cf);
    if (!loadhost(n, cf.rs, cf.hs)) return false;
    if (!o.quiet) summary(cf.rs, cf.hs);
    if (!loadtext(n.lgc.c_str(), cf.outtext)) return false;
    // A run that goes on from BASE.pos finds out whether it can post before it reports a
    // match: it would otherwise report the same one again at every start.
    if ((o.onlynew || o.follow) && !canpost({cf.rs, cf.hs, cf.outtext, n.hdr.c_str()}, cf.dry))
        return false;
    // A log made after the follow started is new since then: taken from its start.
    if (o.follow && !waitforlog(cf.rs.log, nrp->appeared)) return true;
    Streams io;
    if (!openstreams(cf, io)) return false;
    logwarnings(io.bbslog, cf.rs.log);
    h.cf = &cf;
    h.bbsuser = io.bbsuser;
    h.logout = io.logout;
    if (nrp && !loadpos(*nrp, cf)) return false;
    bool ok = o.onlynew  ? takenew(*nrp, cf, io.bbslog, h)
              : o.follow ? follow(*nrp, cf, io.bbslog, h, o.poll)
                         : scanmatches(cf, io.bbslog, h);
    // However the run ended, a save still going on behind it is on the disk before it ends.
    ok = syncdone() && ok;
    if (!o.quiet) telltally(h.tally, cf.hs.cvrt, cf.dry, n.log.c_str());
    return ok;
}

static int dispatch(int argc, char **argv)
{
    if (argc == 1) return runsetup();
    Options o;
    if (parseargs(argc, argv, o) != args_ok) return args_bad;
    if (o.help) {
        usage(stdout);
        return 0;
    }
    if (o.version) {
        std::printf("Quillon %s\n", QUILLON_VERSION);
        return 0;
    }
    // A file-size limit then fails the write, which is reported, instead of killing the run.
    os.startrun();
    bool ok = o.drivesfrom ? drivesfrom(o.drivesfrom) : scannerrun(o.base, o);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quillon: the screen output could not be written\n");
        ok = false;
    }
    // A stream whose failure the run has reported already is not named twice.
    std::string unclosed;
    if (dcloseall(&unclosed) != 0) {
        if (ok)
            warn("quillon: %s could not be written out when it was closed: %s\n", unclosed.c_str(),
                 std::strerror(errno));
        ok = false;
    }
    // A failure that no restart mends ends a --new or --follow run with status 3, so that a
    // service stops trying again; a plain run and --mark keep 1.
    return ok ? status_ok : o.onlynew || o.follow ? failstatus() : status_failed;
}

int quillon(int argc, char **argv)
{
    return guarded(dispatch, argc, argv);
}
