// What a scanner run works with: read before the scan and not changed by it, handed to
// the match handler and to the run's drivers. A follow that reads changed settings puts
// them in force between two looks.
#pragma once

#include "bbs/host.h"
#include "bbs/msgtext.h"
#include "bbs/settings.h"

#include <string>

// The base name as given and the run's own files derived from it: BASE.cfg, BASE.lgc,
// BASE.log, BASE.pos and BASE.hdr, the note of the header a posting is about to write.
struct RunNames {
    std::string base, cfg, lgc, log, pos, hdr;
};

RunNames runnames(const char *base);

struct RunConfig {
    RunNames names;
    RunSettings rs;
    HostSetup hs;
    char outtext[textcap]; // the message text every posting carries
    bool dry;              // --dry-run: everything up to the posting, nothing written or created
    bool missed;           // --missed: a dry run then lists the log's near misses
    bool quiet;            // --quiet: no summary, tally or notice of what was handled without loss
    const char *exec;      // --exec: the command run for each match handled, or nullptr
    int exectimeout;       // its seconds before it is stopped
    std::string rotated;   // --rotated: a Linux directory the rotated logs may be in, or ""
};
