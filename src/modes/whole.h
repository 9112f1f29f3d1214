// The plain scanner run: the whole BBS log, from its first byte to its end.
#pragma once

#include "run/config.h"
#include "run/handler.h"

struct dfile;

// Every match of the BBS log open as bbslog, from its first byte, handed to h; then, with
// --missed, the near misses of the log as far as the pass went. False when the run must end
// with a failure (already printed).
bool scanmatches(const RunConfig &cf, dfile *bbslog, Handler &h);
