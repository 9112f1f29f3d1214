#include "modes/reload.h"

#include "base/say.h"
#include "base/status.h"
#include "dos/dfile.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "dos/samefile.h"
#include "msgbase/drypost.h"
#include "os/os.h"
#include "run/loadsettings.h"
#include "run/summary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

void startsettings(SettingsWatch &sw, const char *cfgname, const char *txtlgc)
{
    sw = {};
    sw.cfgname = cfgname;
    sw.txtlgc = txtlgc;
    sw.mapfile = drivemapfile();
    sw.cfg = sw.cfgseen = sigof(cfgname);
    sw.lgc = sw.lgcseen = sigof(txtlgc);
    sw.map = sw.mapseen = sigofreal(sw.mapfile.c_str());
}

enum { file_same, file_waiting, file_changed };

// Whether the file changed since it was read: file_waiting while it has not yet stayed the
// same for settlems, waitms then lowered to the time left.
static int changed(const FileSig &now, const FileSig &read, FileSig &seen, int64_t &since,
                   int &waitms)
{
    if (samesig(now, read)) {
        seen = now;
        return file_same;
    }
    int64_t t = os.nowms();
    if (!samesig(now, seen)) {
        seen = now;
        since = t;
    }
    int64_t left = since + settlems - t;
    if (left <= 0) return file_changed;
    if (left < waitms) waitms = (int)left;
    return file_waiting;
}

enum {
    cfg_same, // the settings in force stay
    cfg_new,  // other settings or another host set-up are in force now
    cfg_bad,  // what was read cannot be used: the settings in force stay
};

// Whether every file the settings and the host set-up name lies on a mapped drive: a follow
// that took them would fail at the next match. A drive not mapped is said.
static bool ondrives(const RunNames &n, const RunSettings &rs, const HostSetup &hs)
{
    std::vector<const char *> files = runfiles(n, rs, hs);
    files.push_back(n.log.c_str());
    std::string real;
    for (const char *f : files)
        if (!dospath(f, real)) return false;
    return true;
}

// BASE.cfg read again, with the warnings and checks of a run's start, and every file it names
// on a mapped drive; with mapped (the drive map changed) the host set-up is read again even
// when BASE.cfg is the same, as every path may now name other files.
static int rereadcfg(RunConfig &cf, NewRun &nr, Handler &h, bool mapped)
{
    RunSettings rs;
    HostSetup hs;
    if (!loadcfg(cf.names, rs) || !*rs.log) return cfg_bad;
    if (!mapped && samesettings(rs, cf.rs)) return cfg_same;
    if (!loadhost(cf.names, rs, hs) || !ondrives(cf.names, rs, hs) ||
        !canpost({rs, hs, cf.outtext, cf.names.hdr.c_str()}, false))
        return cfg_bad;
    if (std::strcmp(hs.users, cf.hs.users) != 0) {
        dfile *users = openfile(hs.users, "rb", "Error Opening %s\n\r");
        if (!users) return cfg_bad;
        dclose(h.bbsuser);
        h.bbsuser = users;
    }
    bool same = samesettings(rs, cf.rs) && samehost(hs, cf.hs);
    // The same log, perhaps spelled otherwise: the position keeps the settings' spelling.
    if (samepath(rs.log, nr.lp.log)) std::snprintf(nr.lp.log, sizeof nr.lp.log, "%s", rs.log);
    cf.rs = rs;
    cf.hs = hs;
    return same ? cfg_same : cfg_new;
}

// The drive map read again, and the settings with it. A map that cannot be read, or under
// which the settings cannot be used, leaves the map before in force.
static int rereaddrives(RunConfig &cf, NewRun &nr, Handler &h, const std::string &mapfile)
{
    if (!rereadmap()) {
        warn("quillon: %s changed but cannot be read (%s); the drive map read before stays in "
             "force\n",
             mapfile.c_str(), std::strerror(errno));
        return cfg_bad;
    }
    int got = rereadcfg(cf, nr, h, true);
    if (got == cfg_bad) {
        oldmap();
        faillasting(false); // refused, the settings in force stay and the follow goes on
        warn("quillon: %s changed, but the settings cannot be used with it; the drive map read "
             "before stays in force\n",
             mapfile.c_str());
    }
    return got;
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

// Says which file was read again, and why the summary follows.
static void reloaded(const RunConfig &cf, const char *file, const char *what)
{
    if (!cf.quiet) warn("quillon: %s changed: %s read again\n", file, what);
}

int rereadsettings(RunConfig &cf, NewRun &nr, Handler &h, SettingsWatch &sw, int &waitms)
{
    int map = changed(sigofreal(sw.mapfile.c_str()), sw.map, sw.mapseen, sw.mapsince, waitms);
    int cfg = changed(sigof(sw.cfgname), sw.cfg, sw.cfgseen, sw.cfgsince, waitms);
    int lgc = changed(sigof(sw.txtlgc), sw.lgc, sw.lgcseen, sw.lgcsince, waitms);
    if (map == file_waiting || cfg == file_waiting || lgc == file_waiting) return settings_wait;
    bool anew = false;
    if (map == file_changed) {
        sw.map = sw.mapseen;
        int got = rereaddrives(cf, nr, h, sw.mapfile);
        if (got == cfg_new) reloaded(cf, sw.mapfile.c_str(), "the drive map and the settings");
        anew = got == cfg_new;
        // BASE.cfg was read with the new map: a change of it is in force already.
        if (got != cfg_bad) {
            sw.cfg = sw.cfgseen = sigof(sw.cfgname);
            cfg = file_same;
        }
    }
    if (cfg == file_changed) {
        sw.cfg = sw.cfgseen;
        int got = rereadcfg(cf, nr, h, false);
        if (got == cfg_new) reloaded(cf, sw.cfgname, "settings");
        if (got == cfg_bad) {
            faillasting(false); // refused, the settings in force stay and the follow goes on
            warn("quillon: %s changed but cannot be used; the settings read before stay in "
                 "force\n",
                 sw.cfgname);
        }
        anew = got == cfg_new || anew;
    }
    if (lgc == file_changed) {
        sw.lgc = sw.lgcseen;
        bool text = rereadtext(cf, sw.txtlgc);
        if (text) reloaded(cf, sw.txtlgc, "message text");
        anew = text || anew;
    }
    if (anew && !cf.quiet) summary(cf.rs, cf.hs);
    return settings_ready;
}
