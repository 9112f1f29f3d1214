#include "quillon.h"

#include "dos/dfile.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "lookup/report.h"
#include "msgbase/post.h"
#include "run/screen.h"
#include "run/summary.h"
#include "setup/setup.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

static void usage()
{
    std::printf("usage: quillon [BASE]\n"
                "\n"
                "Without an argument Quillon shows its set-up screens. With the base name BASE\n"
                "(a DOS or Linux path without extension) it scans the BBS log named in\n"
                "BASE.cfg, reports matches and posts BASE.lgc into the BBS message area.\n"
                "\n"
                "Reads:   BASE.cfg, BASE.lgc, config.ezy, constant.ezy, USERS.BBS, the BBS log\n"
                "Appends: BASE.log, MSGH<nnn>.BBS, MSGT<nnn>.BBS, MSGFAST.BBS\n"
                "Drive letters in DOS paths are looked up in %s\n"
                "(lines like \"C: /srv/bbs/drive_c\").\n",
                drivemapfile().c_str());
}

// Opens one of the frame's streams, printing the failure.
static dfile *openstream(const char *name, const char *mode)
{
    dfile *f = openfile(name, mode);
    if (!f) say("Error Opening %s\n\r", name);
    return f;
}

// One match: the caller looked up in USERS.BBS, then reported and posted.
static bool handlematch(ScannerRun &r, const Match &m)
{
    char tname[usercap], ualias[usercap];
    if (!findcaller(m.uname, r.io.bbsuser, r.ix, tname, ualias)) return true;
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

static bool scannerrun(const char *b)
{
    // On the heap: the scan's buffers make it too large for the stack.
    auto run = std::make_unique<ScannerRun>();
    ScannerRun &r = *run;
    std::string cfgname = std::string(b) + ".cfg";
    std::string txtlgc = std::string(b) + ".lgc";
    std::string logfile = std::string(b) + ".log";

    if (!readcfg(cfgname.c_str(), r.rs)) return false;
    if (!readhost(r.rs, r.hs)) return false;
    summary(r.rs, r.hs);
    if (!loadtext(txtlgc.c_str(), r.outtext)) return false;
    r.io = {nullptr, nullptr, nullptr, logfile.c_str()};
    if (!(r.io.logout = openstream(logfile.c_str(), "at"))) return false;
    if (!(r.io.bbsuser = openstream(r.hs.users, "rb"))) return false;
    if (!(r.io.bbslog = openstream(r.rs.log, "rt"))) return false;
    return scanmatches(r);
}

int quillon(int argc, char **argv)
{
    if (argc == 1) return runsetup();
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage();
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("Quillon %s\n", QUILLON_VERSION);
        return 0;
    }
    // A file-size limit then fails the write, which is reported, instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    bool ok = scannerrun(argv[1]);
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
