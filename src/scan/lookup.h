// The caller lookup in USERS.BBS and the report of a match.
#pragma once

#include "run/host.h"
#include "run/settings.h"
#include "run/streams.h"
#include "scan/scan.h"
#include "scan/userindex.h"

enum { usercap = 256 }; // a name or alias as its length byte gives it, whole

// Finds the first record of USERS.BBS, as the file is now, whose name is contained in
// uname. True when found; tname and ualias then hold that record's name and alias.
bool findcaller(const char *uname, dfile *bbsuser, UserIndex &ix, char *tname, char *ualias);

// Writes the match to the screen and appends its two lines to B.log. False (printed)
// when B.log could not be written.
bool reportmatch(const char *tname, const char *ttscan, const Match &m, const Streams &io);

// Looks the caller up, reports and posts the match as the settings say. False when the
// run must end with a failure (already printed).
bool handlematch(const Match &m, const RunSettings &rs, const HostSetup &hs, const char *outtext,
                 const Streams &io, UserIndex &ix);
