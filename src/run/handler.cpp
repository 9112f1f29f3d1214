#include "run/handler.h"

#include "lookup/report.h"
#include "msgbase/post.h"

// A dry run shows every match, whatever the report flag says, and what it would post.
int handlematch(Handler &h, const Match &m)
{
    const RunConfig &cf = *h.cf;
    char tname[usercap], ualias[usercap];
    if (!findcaller(m.uname, h.bbsuser, cf.hs.users, h.ix, tname, ualias)) {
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
    int got = postmatch(c, m, with, h.tally.posted);
    return got == post_done ? match_done : got == post_stopped ? match_stopped : match_failed;
}
