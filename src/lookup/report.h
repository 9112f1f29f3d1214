// The report of a found caller's match: a line on the screen and two in B.log.
#pragma once

#include "match.h"
#include "run/streams.h"

// Writes the match's report line to the screen.
void showmatch(const char *tname, const char *ttscan, const Match &m);

// Writes the match to the screen and appends its two lines to B.log. False (printed)
// when B.log could not be written.
bool reportmatch(const char *tname, const char *ttscan, const Match &m, const Streams &io);
