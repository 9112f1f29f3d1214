// The four ways a scanner run takes the BBS log, each behind the same three steps the frame
// calls: the whole log (a plain run), what it gained since BASE.pos (--new), that and then
// each line as it comes (--follow), the position taken at its end (--mark). The frame chooses
// one driver once, from the options, and never asks again which it is.
#pragma once

#include "modes/takenew.h"
#include "run/config.h"
#include "run/handler.h"
#include "run/options.h"
#include "run/streams.h"

#include <memory>

// What the frame holds for one run and hands to its driver's steps.
struct Run {
    RunConfig cf;
    Streams io;                 // opened by prepare, closed by the caller of the frame
    Handler h;                  // every match the log gives
    std::unique_ptr<NewRun> nr; // a run that goes on from BASE.pos: where, and its pass
    bool fromstart;             // --from-start
    bool poll;                  // --poll
};

enum {
    run_ready,  // prepared: the log is taken
    run_left,   // the run ends here with success: another run holds the base's lock, or a stop
                // was asked while the follow waited
    run_failed, // the run ends here with a failure (printed)
};

struct Driver {
    // Everything before the log is taken, in its order: the base's lock, the settings, the
    // host set-up and the summary, the message text, whether the run can post, the streams
    // and the position, as far as the driver needs them. run_ready, run_left or run_failed.
    int (*prepare)(Run &r);
    // Takes what is new in the log, each match handed to r.h. False when the run must end
    // with a failure (printed).
    bool (*take)(Run &r);
    // After the take, however it went (ok): what is still to be made durable, and the tally.
    // Whether the run went through.
    bool (*finish)(Run &r, bool ok);
    // The exit status of a run that did not go through.
    int (*failure)();
};

// The driver the options ask for.
const Driver &driverfor(const Options &o);
