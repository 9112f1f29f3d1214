#include "run/handler.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "dos/dospath.h"
#include "dos/readfail.h"
#include "lookup/report.h"
#include "msgbase/post.h"
#include "run/exec.h"

#include <cerrno>
#include <string>
#include <vector>

// The command of --exec for a match handled: shown in a dry run, else run. A command that
// fails is told and the run goes on: the match stays handled.
static void command(Handler &h, const Caller &c, const Match &m, const Posted &p)
{
    const RunConfig &cf = *h.cf;
    if (!cf.exec) return;
    std::vector<std::string> vars = matchvars(cf, c, m, p);
    if (cf.dry) {
        showcommand(cf.exec, vars);
        return;
    }
    h.wrote = true;
    std::string why;
    if (!runcommand(cf.exec, cf.exectimeout, vars, why))
        warn("quillon: the command for the match of %s at %s on %s %s\n", c.name, m.time, m.date,
             why.c_str());
}

// A caller that USERS.BBS as taken for the run or look does not hold is looked for once more
// when the path names another file now, or the file changed since it was taken: the BBS
// writes a new caller's record before the log lines of the call, and a look may have taken
// the file between the two. The file at the path is then the one the run reads.
static int lookagain(Handler &h, const Match &m, char *tname, char *ualias)
{
    const char *users = h.cf->hs.users;
    std::string real;
    FileInfo fi;
    if (!dospath(users, real) || os.pathinfo(real.c_str(), fi) != 0 || fi.kind != file_regular ||
        !usersmoved(h.ix, fi))
        return caller_none;
    dfile *g = dopen(users, "rb");
    if (!g) return caller_none;
    dclose(h.bbsuser); // only read: nothing is lost when its close fails
    h.bbsuser = g;
    h.ix.taken = false;
    h.ix.still = false;
    return findcaller(m.uname, h.bbsuser, users, h.ix, tname, ualias);
}

// A dry run shows every match, whatever the report flag says, and what it would post.
int handlematch(Handler &h, const Match &m)
{
    const RunConfig &cf = *h.cf;
    char tname[usercap], ualias[usercap];
    h.wrote = false;
    int got = findcaller(m.uname, h.bbsuser, cf.hs.users, h.ix, tname, ualias);
    if (got == caller_none) got = lookagain(h, m, tname, ualias);
    if (got == caller_failed) {
        // Nothing is known of the caller: the match is neither dropped nor handled.
        readfail(dname(h.bbsuser), errno);
        return match_failed;
    }
    if (got == caller_none) {
        // A record that names the caller in other letters is told of in the tally.
        char other[usercap];
        uint64_t record = 0;
        int cased =
            namesothercase(h.tally) ? walkcase(m.uname, h.bbsuser, other, record) : caller_none;
        if (cased == caller_failed) {
            readfail(cf.hs.users, errno);
            return match_failed;
        }
        dropmatch(h.tally, m, cased == caller_found ? other : nullptr, record);
        return match_done;
    }
    h.tally.found++;
    Caller c = {tname, ualias};
    Posting with = {cf.rs, cf.hs, cf.outtext, cf.names.hdr.c_str()};
    Posted p = {};
    if (cf.dry) {
        showmatch(tname, cf.rs.ttscan, m);
        h.tally.reported++;
        bool ok = drypost(c, m, with, h.da, p);
        h.tally.posted += p.n;
        if (ok) command(h, c, m, p);
        return ok ? match_done : match_failed;
    }
    if (cf.rs.report) {
        if (!reportmatch(tname, cf.rs.ttscan, m, h.logout, cf.names.log.c_str())) {
            h.tally.unwritten++;
            return match_failed;
        }
        h.tally.reported++;
        h.wrote = true;
    }
    int sent = postmatch(c, m, with, h.indexed, p);
    h.tally.posted += p.n;
    h.wrote = h.wrote || p.n > 0;
    if (sent != post_done) return sent == post_stopped ? match_stopped : match_failed;
    command(h, c, m, p);
    return match_done;
}
