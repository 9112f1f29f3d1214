#include "quillon.h"

#include "dos/dfile.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "follow/follow.h"
#include "lookup/report.h"
#include "msgbase/post.h"
#include "pos/lock.h"
#include "run/lastresort.h"
#include "run/options.h"
#include "run/screen.h"
#include "run/summary.h"
#include "setup/setup.h"
#include "takenew.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Opens one of the frame's streams, printing the failure.
static dfile *openstream(const char *name, const char *mode)
{
    dfile *f = openfile(name, mode);
    if (!f) say("Error Opening %s\n\r", name);
    return f;
}

bool handlematch(ScannerRun &r, const Match &m)
{
    char tname[usercap], ualias[usercap];
    if (!findcaller(m.uname, r.io.bbsuser, r.hs.users, r.ix, tname, ualias)) return true;
    if (std::strcmp(r.rs.logf, "Y") == 0 && !reportmatch(tname, r.rs.ttscan, m, r.io)) return false;
    if (std::strcmp(r.rs.mode, "!") == 0) return true;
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
        std::fprintf(stderr,
                     "quillon: another run of %s holds the lock on %s and takes the new lines; "
                     "this one leaves\n",
                     b, cfgname.c_str());
        return true;
    }
    if (!readcfg(cfgname.c_str(), r.rs)) return false;
    if (o.mark) return marklog(r);
    if (!readhost(r.rs, r.hs)) return false;
    summary(r.rs, r.hs);
    if (!loadtext(txtlgc.c_str(), r.outtext)) return false;
    r.io = {nullptr, nullptr, nullptr, logfile.c_str()};
    if (!(r.io.logout = openstream(logfile.c_str(), "at"))) return false;
    if (!(r.io.bbsuser = openstream(r.hs.users, "rb"))) return false;
    if (!(r.io.bbslog = openstream(r.rs.log, "rt"))) return false;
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
    if (dcloseall() != 0) {
        std::fprintf(stderr, "quillon: a file could not be written out when it was closed\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

int quillon(int argc, char **argv)
{
    return guarded(dispatch, argc, argv);
}
