#include "run/loadsettings.h"

#include "base/say.h"
#include "base/status.h"
#include "dos/samefile.h"
#include "run/warnings.h"

#include <vector>

bool loadcfg(const RunNames &n, RunSettings &rs)
{
    if (!readcfg(n.cfg.c_str(), rs)) return false;
    cfgwarnings(n.cfg.c_str(), rs);
    return true;
}

std::vector<const char *> runfiles(const RunNames &n, const RunSettings &rs, const HostSetup &hs)
{
    std::vector<const char *> files = {rs.log,        hs.users,      hs.config,     hs.econst,
                                       n.cfg.c_str(), n.lgc.c_str(), n.pos.c_str(), n.hdr.c_str()};
    if (posts(rs)) files.insert(files.end(), {hs.msghdr, hs.msgtxt, hs.msgfst});
    return files;
}

// Refuses a BASE.log that is a file the run reads or posts into: the reports would go into
// it, and a BBS log that holds them matches them again on the next run.
static bool logapart(const RunNames &n, const RunSettings &rs, const HostSetup &hs)
{
    for (const char *o : runfiles(n, rs, hs))
        if (samefile(n.log.c_str(), o)) {
            say("Error in %s: %s would be written into %s\n\r", n.cfg.c_str(), n.log.c_str(), o);
            faillasting(true);
            return false;
        }
    return true;
}

bool loadhost(const RunNames &n, const RunSettings &rs, HostSetup &hs)
{
    return readhost(rs, hs) && logapart(n, rs, hs);
}
