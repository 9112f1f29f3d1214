// The settings and the host set-up as a run takes them into use: read, warned about and
// checked, the same at the start of a run and when a follow reads a changed BASE.cfg again.
#pragma once

#include "run/config.h"

#include <vector>

// Reads BASE.cfg and says its warnings. False (printed) when a run must refuse it.
bool loadcfg(const RunNames &n, RunSettings &rs);

// Reads the host set-up the settings name and refuses a BASE.log that is one of the files
// the run reads or posts into. False (printed) when a run must refuse them.
bool loadhost(const RunNames &n, const RunSettings &rs, HostSetup &hs);

// The files a run reads, keeps or posts into, BASE.log aside: the BBS log, USERS.BBS,
// config.ezy, constant.ezy, BASE.cfg, BASE.lgc, BASE.pos, BASE.hdr, and the area's three
// files when the mode posts.
std::vector<const char *> runfiles(const RunNames &n, const RunSettings &rs, const HostSetup &hs);
