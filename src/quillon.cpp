#include "quillon.h"

#include "dos/dfile.h"
#include "dos/dospath.h"
#include "follow/follow.h"
#include "lookup/report.h"
#include "msgbase/post.h"
#include "pos/lock.h"
#include "run/lastresort.h"
#include "run/openfile.h"
#include "run/options.h"
#include "run/screen.h"
#include "run/summary.h"
#include "setup/setup.h"
#include "takenew.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

bool handlematch(ScannerRun &r, const Match &m)
{
    char tname[usercap], ualias[usercap];
    if (!findcaller(m.uname, r.io.bbsuser, r.hs.users, r.ix, tname, ualias)) return true;
    if (r.rs.report && !reportmatch(tname, r.rs.ttscan, m, r.io)) return false;
    return postmatch(tname, ualias, m, r.rs, r.hs, r.outtext);
}

bool scanmatches(ScannerRun &r)
{
    startscan(r.ls, r.io.bbslog, r.rs.ttscan, 0, {});
    Match m;
    while (nextmatch(r.ls, m))
        if (!handlematch(r, m)) return false;
    return true;
}

static bool scannerrun(const char *b, const Options &o)
{
    // On the heap: the scan's buffers make it too large for the stack.
    auto run = std::make_unique<ScannerRun>();
    ScannerRun &r = *run;
    std::string cfgname = std::string(b) + ".cfg";
    std::string txtlgc = std::string(b) + ".lgc";
    std::string logfile = std::string(b) + ".log";
    std::string posname = std::string(b) + ".pos";
    r.posname = posname.c_str();

    if (o.follow && !startfollow(cfgname.c_str(), b)) return true;
    if ((o.onlynew || o.mark) && lockbase(cfgname.c_str()) == lock_taken) {
        warn("quillon: another run of %s holds the lock on %s and takes the new lines; this one "
             "leaves\n",
             b, cfgname.c_str());
        return true;
    }
    if (!readcfg(cfgname.c_str(), r.rs)) return false;
    if (o.mark) return marklog(r);
    if (!readhost(r.rs, r.hs)) return false;
    summary(r.rs, r.hs);
    if (!loadtext(txtlgc.c_str(), r.outtext)) return false;
    r.io = {nullptr, nullptr, nullptr, logfile.c_str()};
    const char *fail = "Error Opening %s\n\r";
    if (!(r.io.logout = openfile(logfile.c_str(), "at", fail))) return false;
    if (!(r.io.bbsuser = openfile(r.hs.users, "rb", fail))) return false;
    if (!(r.io.bbslog = openfile(r.rs.log, "rt", fail))) return false;
    if (o.onlynew) return loadpos(r) && takenew(r);
    if (o.follow) return loadpos(r) && follow(r, cfgname.c_str(), txtlgc.c_str(), o.poll);
    return scanmatches(r);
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
