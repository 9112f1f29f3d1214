// The summary a scanner run prints before it starts: everything it is going to use.
#pragma once

#include "bbs/host.h"
#include "bbs/settings.h"

void summary(const RunSettings &rs, const HostSetup &hs);
