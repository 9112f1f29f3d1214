#include "run/settings.h"

#include "dos/dfile.h"
#include "run/openfile.h"
#include "run/screen.h"

#include <cstring>

// Refuses an item that cannot be used as written: cutting a path or an area number would
// make the run open another file than the one the settings name.
static bool fits(const char *name, const char *item, const char *what, size_t cap)
{
    if (std::strlen(item) <= cap) return true;
    say("Error in %s: %s is longer than %zu characters\n\r", name, what, cap);
    return false;
}

bool readcfg(const char *name, RunSettings &rs)
{
    std::memset(&rs, 0, sizeof rs);
    dfile *f = openfile(name, "rt", "Error opening %s\n\r");
    if (!f) return false;
    char *items[] = {rs.log, rs.bconfig, rs.tmsgarea, rs.logf, rs.mode, rs.priv, rs.alias};
    for (char *item : items) dword(f, item, wordcap);
    while (rs.twords < searchwords && dword(f, rs.tscan[rs.twords], wordcap) >= 0) rs.twords++;
    dclose(f);

    for (int i = 0; i < rs.twords; i++) {
        if (i > 0) std::strcat(rs.ttscan, " ");
        std::strcat(rs.ttscan, rs.tscan[i]);
    }
    rs.report = std::strcmp(rs.logf, "Y") == 0;
    rs.postmode = rs.mode[0];
    rs.privmsg = std::strcmp(rs.priv, "Y") == 0;
    rs.aliases = std::strcmp(rs.alias, "Y") == 0;
    return fits(name, rs.log, "the BBS log path", pathlen) &&
           fits(name, rs.bconfig, "the BBS config directory", pathlen) &&
           fits(name, rs.tmsgarea, "the message area number", arealen);
}
