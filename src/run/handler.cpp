#include "run/handler.h"

#include "dos/readfail.h"
#include "lookup/report.h"
#include "msgbase/post.h"

#include <cerrno>

// A dry run shows every match, whatever the report flag says, and what it would post.
bool handlematch(Handler &h, const Match &m)
{
    const RunConfig &cf = *h.cf;
    char tname[usercap], ualias[usercap];
    int got = findcaller(m.uname, h.bbsuser, cf.hs.users, h.ix, tname, ualias);
    if (got == caller_failed) {
        // Nothing is known of the caller: the match is neither dropped nor handled.
        readfail(cf.hs.users, errno);
        return false;
    }
    if (got == caller_none) {
        dropmatch(h.tally, m);
        return true;
    }
    h.tally.found++;
    Caller c = {tname, ualias};
    Posting with = {cf.rs, cf.hs, cf.outtext};
    if (cf.dry) {
        showmatch(tname, cf.rs.ttscan, m);
        h.tally.reported++;
        return drypost(c, m, with, h.da, h.tally.posted);
    }
    if (cf.rs.report) {
        if (!reportmatch(tname, cf.rs.ttscan, m, h.logout, cf.names.log.c_str())) return false;
        h.tally.reported++;
    }
    return postmatch(c, m, with, h.indexed, h.tally.posted);
}
