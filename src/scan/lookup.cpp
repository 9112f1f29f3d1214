/*
 * Takes one match through lookup, report and post, in that order; a false result from reporting or
 * posting ends the run.
 */
#include "scan/lookup.h"

#include "dos/dfile.h"
#include "msgbase/post.h"
#include "run/screen.h"

#include <cstring>

bool findcaller(const char *uname, dfile *bbsuser, UserIndex &ix, char *tname, char *ualias)
{
    return userlookup(ix, bbsuser, uname, tname, ualias, usercap);
}

bool reportmatch(const char *tname, const char *ttscan, const Match &m, const Streams &io)
{
    say("%s matched \"%s\" on %s at %s\n\r", tname, ttscan, m.date, m.time);
    dprintf(io.logout, "%s matched \"%s\" on %s at %s\n", tname, ttscan, m.date, m.time);
    dprintf(io.logout, "%s\n", m.sscan);
    // Flushing for each match makes a failed write show here, before the match is posted.
    if (dflush(io.logout) == 0) return true;
    say("Error Writing %s\n\r", io.logfile);
    return false;
}

bool handlematch(const Match &m, const RunSettings &rs, const HostSetup &hs, const char *outtext,
                 const Streams &io, UserIndex &ix)
{
    char tname[usercap], ualias[usercap];
    // An unknown caller is no failure: nothing is reported or posted, and the run goes on.
    if (!findcaller(m.uname, io.bbsuser, ix, tname, ualias)) return true;
    if (std::strcmp(rs.logf, "Y") == 0 && !reportmatch(tname, rs.ttscan, m, io)) return false;
    if (std::strcmp(rs.mode, "!") == 0) return true;
    return postmatch(tname, ualias, m, rs, hs, outtext);
}
