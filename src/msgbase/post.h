// Posting a match: one or two messages appended to the area, as the mode says.
#pragma once

#include "match.h"
#include "run/host.h"
#include "run/settings.h"

#include <string>

// One message of a match: its To and From names, and whether the area files are created
// when missing (mode "@") or must exist.
struct Letter {
    const char *whoto, *whofrom;
    bool create;
};

// The messages the mode posts for the caller tname (alias ualias), in order: none, one or
// two. The names point into tname, ualias and hs.
int letters(const char *tname, const char *ualias, const RunSettings &rs, const HostSetup &hs,
            Letter out[2]);

// The subject of a match's messages: the search string, the section date and the time.
std::string subjectof(const RunSettings &rs, const Match &m);

// Posts the match found for the caller tname (alias ualias), adding each message appended
// to posted. False when the run must end with a failure (already printed).
bool postmatch(const char *tname, const char *ualias, const Match &m, const RunSettings &rs,
               const HostSetup &hs, const char *outtext, long &posted);
