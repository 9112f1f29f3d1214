#include "quillon.h"

#include "base/say.h"
#include "base/status.h"
#include "dos/dfile.h"
#include "dos/dosboxconf.h"
#include "modes/driver.h"
#include "os/os.h"
#include "run/lastresort.h"
#include "run/options.h"
#include "setup/setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// The scanner run: the driver d, which the options chose, through its three steps: prepared
// (the lock, the settings, the host set-up, the summary, the message text, whether it can
// post, the three streams, the position), the log taken as the options say with every match
// handed to the one handler, then finished (what is still to be made durable, the tally).
// --quiet leaves out the summary and the tally. The streams are closed by the caller.
static bool scannerrun(const char *b, const Options &o, const Driver &d)
{
    // On the heap: the configuration, the handler's index and the scan's buffers are too
    // large for the stack.
    auto rp = std::make_unique<Run>();
    Run &r = *rp;
    r.cf.dry = o.dryrun;
    r.cf.missed = o.missed;
    r.cf.quiet = o.quiet;
    r.cf.exec = o.exec;
    r.cf.exectimeout = o.exectimeout;
    if (o.rotated) r.cf.rotated = o.rotated;
    r.cf.names = runnames(b);
    r.fromstart = o.fromstart;
    r.poll = o.poll;

    if (r.cf.dry) warn("quillon: dry run: nothing is written\n");
    int got = d.prepare(r);
    if (got != run_ready) return got == run_left;
    bool ok = d.take(r);
    return d.finish(r, ok);
}

static int dispatch(int argc, char **argv)
{
    if (argc == 1) {
        if (const char *no = os.notyet(notyet_screens)) {
            warn("%s\n", no);
            return status_failed;
        }
        return runsetup();
    }
    // A file-size limit then fails the write, which is reported, instead of killing the run;
    // what is printed, the usage and the version too, is the same bytes on every system.
    os.startrun();
    Options o;
    if (parseargs(argc, argv, o) != args_ok) return args_bad;
    // A service that runs a follow stops trying it again.
    if (const char *no = o.follow ? os.notyet(notyet_follow) : nullptr) {
        warn("%s\n", no);
        return status_lasting;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    if (o.version) {
        std::printf("Quillon %s\n", QUILLON_VERSION);
        return 0;
    }
    const Driver &d = driverfor(o); // the one place the options' mode is asked
    bool ok = o.drivesfrom ? drivesfrom(o.drivesfrom) : scannerrun(o.base, o, d);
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
    return ok ? status_ok : d.failure();
}

int quillon(int argc, char **argv)
{
    return guarded(dispatch, argc, argv);
}
