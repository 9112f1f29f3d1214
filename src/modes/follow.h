// --follow: Quillon beside a running BBS, taking the log's lines as they are written, with
// the position file, the lock and the rules of --new.
#pragma once

#include "modes/takenew.h"
#include "run/config.h"
#include "run/handler.h"

struct dfile;

// Before the follow reads anything: catches the signals that end it, makes standard output
// go out line by line and takes the base's lock on cfgname, waiting while another run
// holds it. False when a stop was asked while waiting.
bool startfollow(const char *cfgname, const char *base);

// A follow started while the log's path (log, a DOS path) names no file: says so once and
// waits until it does; waited then says so. False when a stop was asked while waiting.
// Returns at once when the path names a file, or cannot be looked at for another cause than
// a missing file (opening it then says why).
bool waitforlog(const char *log, bool &waited);

// Takes what the log open as bbslog gained since the position read into nr, then each
// complete line as it comes, handing each match to h, until a stop is asked (true) or the
// run must end with a failure (false, printed). The settings' files are read again into cf
// when they change; a log rotated or replaced is handled as --new handles it, after the old
// file's rest, and while its path names no file what the old file gains is taken; settings
// that name another log leave the old one after its rest and take the new one from its end,
// or from its start when it appears later; USERS.BBS and BASE.log replaced under their
// names are opened again in h.
bool follow(NewRun &nr, RunConfig &cf, dfile *bbslog, Handler &h, bool poll);
