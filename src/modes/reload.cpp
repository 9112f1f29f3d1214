#include "modes/reload.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "dos/openfile.h"
#include "dos/samefile.h"
#include "msgbase/drypost.h"
#include "run/loadsettings.h"
#include "run/summary.h"

#include <cstdio>
#include <cstring>

void startsettings(SettingsWatch &sw, const char *cfgname, const char *txtlgc)
{
    sw = {};
    sw.cfgname = cfgname;
    sw.txtlgc = txtlgc;
    sw.cfg = sw.cfgseen = sigof(cfgname);
    sw.lgc = sw.lgcseen = sigof(txtlgc);
}

enum { file_same, file_waiting, file_changed };

// Whether the file changed since it was read: file_waiting while it has not yet stayed the
// same for settlems, waitms then lowered to the time left.
static int changed(const char *name, const FileSig &read, FileSig &seen, long &since, int &waitms)
{
    FileSig now = sigof(name);
    if (samesig(now, read)) {
        seen = now;
        return file_same;
    }
    long t = nowms();
    if (!samesig(now, seen)) {
        seen = now;
        since = t;
    }
    long left = since + settlems - t;
    if (left <= 0) return file_changed;
    if (left < waitms) waitms = (int)left;
    return file_waiting;
}

static int unusable(const char *cfgname)
{
    warn("quillon: %s changed but cannot be used; the settings read before stay in force\n",
         cfgname);
    return 0;
}

// BASE.cfg read again, with the warnings and checks of a run's start: 1 when new settings
// are in force, 0 when the old ones stay, -1 when it names another log.
static int rereadcfg(RunConfig &cf, NewRun &nr, Handler &h, const char *cfgname)
{
    RunSettings rs;
    HostSetup hs;
    if (!loadcfg(cf.names, rs) || !*rs.log) return unusable(cfgname);
    if (std::memcmp(&rs, &cf.rs, sizeof rs) == 0) return 0;
    if (!samepath(rs.log, cf.rs.log)) {
        say("Error in %s: it now names the log %s, not %s, in which %s holds the position\n\r",
            cfgname, rs.log, cf.rs.log, cf.names.pos.c_str());
        startover(cf.names.pos.c_str(), cf.names.base.c_str());
        return -1;
    }
    if (!loadhost(cf.names, rs, hs) || !canpost(rs, hs, cf.outtext)) return unusable(cfgname);
    if (std::strcmp(hs.users, cf.hs.users) != 0) {
        dfile *users = openfile(hs.users, "rb", "Error Opening %s\n\r");
        if (!users) return unusable(cfgname);
        dclose(h.bbsuser);
        h.bbsuser = users;
    }
    cf.rs = rs;
    cf.hs = hs;
    // The same log, perhaps spelled otherwise: the position keeps the settings' spelling.
    std::snprintf(nr.lp.log, sizeof nr.lp.log, "%s", cf.rs.log);
    return 1;
}

// BASE.lgc read again: true when a new text is in force.
static bool rereadtext(RunConfig &cf, const char *txtlgc)
{
    char text[textcap];
    if (!loadtext(txtlgc, text)) {
        warn("quillon: %s changed but cannot be read; the message text read before stays in "
             "force\n",
             txtlgc);
        return false;
    }
    if (std::strcmp(text, cf.outtext) == 0) return false;
    std::memcpy(cf.outtext, text, sizeof text);
    return true;
}

int rereadsettings(RunConfig &cf, NewRun &nr, Handler &h, SettingsWatch &sw, int &waitms)
{
    int cfg = changed(sw.cfgname, sw.cfg, sw.cfgseen, sw.cfgsince, waitms);
    int lgc = changed(sw.txtlgc, sw.lgc, sw.lgcseen, sw.lgcsince, waitms);
    if (cfg == file_waiting || lgc == file_waiting) return settings_wait;
    bool anew = false;
    if (cfg == file_changed) {
        sw.cfg = sw.cfgseen;
        int got = rereadcfg(cf, nr, h, sw.cfgname);
        if (got < 0) return settings_end;
        anew = got > 0;
    }
    if (lgc == file_changed) {
        sw.lgc = sw.lgcseen;
        anew = rereadtext(cf, sw.txtlgc) || anew;
    }
    if (anew) summary(cf.rs, cf.hs);
    return settings_ready;
}
