// Warnings about settings and inputs that the run takes as they are, but that most likely
// do not say what the sysop meant. Each goes to standard error; the run goes on.
#pragma once

#include "bbs/settings.h"

struct dfile;

// The settings file's lines as written (items 1 to 7 one word each, eight lines), its flags
// that are neither "Y" nor "N", and a mode that posts nothing.
void cfgwarnings(const char *name, const RunSettings &rs);

// A BBS log whose lines end with carriage returns alone: the scan reads it as one line.
void logwarnings(dfile *bbslog, const char *log);
