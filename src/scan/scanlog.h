// The log scan over the whole BBS log.
#pragma once

#include "run/host.h"
#include "run/settings.h"
#include "run/streams.h"

// Reads the BBS log from its first byte to its end, handing every match to the lookup.
// False when the run must end with a failure (already printed).
bool scanlog(const RunSettings &rs, const HostSetup &hs, const char *outtext, const Streams &io);
