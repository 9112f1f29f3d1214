#include "run/handler.h"

#include "dos/readfail.h"
#include "lookup/report.h"
#include "msgbase/post.h"

#include <cerrno>

// A dry run shows every match, whatever the report flag says, and what it would post.
int handlematch(Handler &h, const Match &m)
{
    const RunConfig &cf = *h.cf;
    char tname[usercap], ualias[usercap];
    int got = findcaller(m.uname, h.bbsuser, cf.hs.users, h.ix, tname, ualias);
    if (got == caller_failed) {
        // Nothing is known of the caller: the match is neither dropped nor handled.
        readfail(cf.hs.users, errno);
        return match_failed;
    }
    if (got == caller_none) {
        dropmatch(h.tally, m);
        return match_done;
    }
    h.tally.found++;
    Caller c = {tname, ualias};
    Posting with = {cf.rs, cf.hs, cf.outtext};
    if (cf.dry) {
        showmatch(tname, cf.rs.ttscan, m);
        h.tally.reported++;
        return drypost(c, m, with, h.da, h.tally.posted) ? match_done : match_failed;
    }
    if (cf.rs.report) {
        if (!reportmatch(tname, cf.rs.ttscan, m, h.logout, cf.names.log.c_str())) {
            h.tally.unwritten++;
            return match_failed;
        }
        h.tally.reported++;
    }
    int sent = postmatch(c, m, with, h.indexed, h.tally.posted);
    return sent == post_done ? match_done : sent == post_stopped ? match_stopped : match_failed;
}
