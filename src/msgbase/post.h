// Posting a match: one or two messages appended to the area, as the mode says.
#pragma once

#include "match.h"
#include "run/host.h"
#include "run/settings.h"

// Posts the match found for the caller tname (alias ualias). False when the run must end
// with a failure (already printed).
bool postmatch(const char *tname, const char *ualias, const Match &m, const RunSettings &rs,
               const HostSetup &hs, const char *outtext);
