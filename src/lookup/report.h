// The report of a found caller's match: a line on the screen and two in BASE.log.
#pragma once

#include "bbs/match.h"

struct dfile;

// Writes the match's report line to the screen.
void showmatch(const char *tname, const char *ttscan, const Match &m);

// Writes the match to the screen and appends its two lines to BASE.log, open as logout
// (logfile its name, for messages). False (printed) when BASE.log could not be written.
bool reportmatch(const char *tname, const char *ttscan, const Match &m, dfile *logout,
                 const char *logfile);
