#include "quillon.h"

#include "dos/dfile.h"
#include "follow/follow.h"
#include "lookup/report.h"
#include "msgbase/post.h"
#include "pos/lock.h"
#include "run/lastresort.h"
#include "run/openfile.h"
#include "run/options.h"
#include "run/screen.h"
#include "run/summary.h"
#include "run/warnings.h"
#include "setup/setup.h"
#include "takenew.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// A dry run shows every match, whatever the report flag says, and what it would post.
bool handlematch(ScannerRun &r, const Match &m)
{
    char tname[usercap], ualias[usercap];
    if (!findcaller(m.uname, r.io.bbsuser, r.hs.users, r.ix, tname, ualias)) {
        dropmatch(r.tally, m);
        return true;
    }
    r.tally.found++;
    if (r.dry) {
        showmatch(tname, r.rs.ttscan, m);
        r.tally.reported++;
        return drypost(tname, ualias, m, r.rs, r.hs, r.outtext, r.da, r.tally.posted);
    }
    if (r.rs.report) {
        if (!reportmatch(tname, r.rs.ttscan, m, r.io)) return false;
        r.tally.reported++;
    }
    return postmatch(tname, ualias, m, r.rs, r.hs, r.outtext, r.tally.posted);
}

void readfail(const ScannerRun &r, int err)
{
    say("Error Reading %s\n\r", r.rs.log);
    warn("quillon: %s: %s\n", r.rs.log, std::strerror(err));
}

bool readfailed(const ScannerRun &r, dfile *f)
{
    if (!derror(f)) return false;
    dflush(f); // gives the stream's first cause in errno
    readfail(r, errno);
    return true;
}

bool scanmatches(ScannerRun &r)
{
    startscan(r.ls, r.io.bbslog, r.rs.ttscan, 0, {});
    Match m;
    bool ok = true;
    while (ok && nextmatch(r.ls, m)) ok = !readfailed(r, r.io.bbslog) && handlematch(r, m);
    return ok && !readfailed(r, r.io.bbslog);
}

// Opens BASE.log for appending; a dry run only finds out whether it could.
static bool openlog(ScannerRun &r, const char *logfile, const char *fail)
{
    if (r.dry) return probefile(logfile, "at", fail);
    return (r.io.logout = openfile(logfile, "at", fail)) != nullptr;
}

// Tells the tally of a run that reached the scan, whether it then failed or not.
static bool tallied(const ScannerRun &r, bool ok)
{
    telltally(r.tally, r.hs.cvrt, r.dry);
    return ok;
}

static bool scannerrun(const char *b, const Options &o)
{
    // On the heap: the scan's buffers make it too large for the stack.
    auto run = std::make_unique<ScannerRun>();
    ScannerRun &r = *run;
    r.dry = o.dryrun;
    r.names = runnames(b);
    const RunNames &n = r.names;

    if (r.dry) warn("quillon: dry run: nothing is written\n");
    if (o.follow && !startfollow(n.cfg.c_str(), b)) return true;
    if ((o.onlynew || o.mark) && lockbase(n.cfg.c_str()) == lock_taken) {
        warn("quillon: another run of %s holds the lock on %s and takes the new lines; this one "
             "leaves\n",
             b, n.cfg.c_str());
        return true;
    }
    if (!loadcfg(n, r.rs)) return false;
    if (o.mark) return marklog(r);
    if (!loadhost(n, r.rs, r.hs)) return false;
    summary(r.rs, r.hs);
    if (!loadtext(n.lgc.c_str(), r.outtext)) return false;
    r.io = {nullptr, nullptr, nullptr, n.log.c_str()};
    const char *fail = "Error Opening %s\n\r";
    if (!openlog(r, n.log.c_str(), fail)) return false;
    if (!(r.io.bbsuser = openfile(r.hs.users, "rb", fail))) return false;
    if (!(r.io.bbslog = openfile(r.rs.log, "rt", fail))) return false;
    logwarnings(r.io.bbslog, r.rs.log);
    if (o.onlynew) return loadpos(r) && tallied(r, takenew(r));
    if (o.follow) return loadpos(r) && tallied(r, follow(r, n.cfg.c_str(), n.lgc.c_str(), o.poll));
    return tallied(r, scanmatches(r));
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
    std::signal(SIGXFSZ, SIG_IGN);
    bool ok = scannerrun(o.base, o);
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
    return ok ? 0 : 1;
}

int quillon(int argc, char **argv)
{
    return guarded(dispatch, argc, argv);
}
