#include "follow/reload.h"

#include "dos/dfile.h"
#include "run/openfile.h"
#include "run/screen.h"
#include "run/summary.h"
#include "takenew.h"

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

// BASE.cfg read again: 1 when new settings are in force, 0 when the old ones stay, -1 when
// it names another log.
static int rereadcfg(ScannerRun &r, const char *cfgname)
{
    RunSettings rs;
    HostSetup hs;
    if (!readcfg(cfgname, rs) || !*rs.log) return unusable(cfgname);
    if (std::memcmp(&rs, &r.rs, sizeof rs) == 0) return 0;
    if (!samepath(rs.log, r.rs.log)) {
        say("Error in %s: it now names the log %s, not %s, in which %s holds the position\n\r",
            cfgname, rs.log, r.rs.log, r.posname);
        startover(r);
        return -1;
    }
    if (!readhost(rs, hs)) return unusable(cfgname);
    if (std::strcmp(hs.users, r.hs.users) != 0) {
        dfile *users = openfile(hs.users, "rb", "Error Opening %s\n\r");
        if (!users) return unusable(cfgname);
        dclose(r.io.bbsuser);
        r.io.bbsuser = users;
    }
    r.rs = rs;
    r.hs = hs;
    // The same log, perhaps spelled otherwise: the position keeps the settings' spelling.
    std::snprintf(r.lp.log, sizeof r.lp.log, "%s", r.rs.log);
    return 1;
}

// BASE.lgc read again: true when a new text is in force.
static bool rereadtext(ScannerRun &r, const char *txtlgc)
{
    char text[textcap];
    if (!loadtext(txtlgc, text)) {
        warn("quillon: %s changed but cannot be read; the message text read before stays in "
             "force\n",
             txtlgc);
        return false;
    }
    if (std::strcmp(text, r.outtext) == 0) return false;
    std::memcpy(r.outtext, text, sizeof text);
    return true;
}

int rereadsettings(ScannerRun &r, SettingsWatch &sw, int &waitms)
{
    int cfg = changed(sw.cfgname, sw.cfg, sw.cfgseen, sw.cfgsince, waitms);
    int lgc = changed(sw.txtlgc, sw.lgc, sw.lgcseen, sw.lgcsince, waitms);
    if (cfg == file_waiting || lgc == file_waiting) return settings_wait;
    bool anew = false;
    if (cfg == file_changed) {
        sw.cfg = sw.cfgseen;
        int got = rereadcfg(r, sw.cfgname);
        if (got < 0) return settings_end;
        anew = got > 0;
    }
    if (lgc == file_changed) {
        sw.lgc = sw.lgcseen;
        anew = rereadtext(r, sw.txtlgc) || anew;
    }
    if (anew) summary(r.rs, r.hs);
    return settings_ready;
}
