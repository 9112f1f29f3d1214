// --follow: Quillon beside a running BBS, taking the log's lines as they are written, with
// the position file, the lock and the rules of --new.
#pragma once

#include "quillon.h"

// Before the follow reads anything: catches the signals that end it, makes standard output
// go out line by line and takes the base's lock on cfgname, waiting while another run
// holds it. False when a stop was asked while waiting.
bool startfollow(const char *cfgname, const char *base);

// Takes what the log gained since BASE.pos, then each complete line as it comes, until a
// stop is asked (true) or the run must end with a failure (false, printed). The settings'
// files are read again when they change; a log rotated or replaced is handled as --new
// handles it, after the old file's tail; USERS.BBS and BASE.log replaced under their names
// are opened again.
bool follow(ScannerRun &r, const char *cfgname, const char *txtlgc, bool poll);
