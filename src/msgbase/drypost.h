// The dry run's posting: each message that would be posted is shown, none is written.
#pragma once

#include "match.h"
#include "run/host.h"
#include "run/settings.h"

#include <cstdint>

// The area as the dry run sees it: checked once, and the number its next message gets.
struct DryArea {
    bool checked;
    uint32_t next;
};

// Shows each message the match would post: its header file, number, To, From and subject,
// adding each to posted. False (printed) when the real run could not post into the area:
// a file it could not open, an area damaged or full at its ends.
bool drypost(const char *tname, const char *ualias, const Match &m, const RunSettings &rs,
             const HostSetup &hs, const char *outtext, DryArea &da, long &posted);
