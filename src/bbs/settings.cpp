#include "bbs/settings.h"

#include "base/say.h"
#include "base/status.h"
#include "dos/dfile.h"
#include "dos/openfile.h"
#include "dos/readfail.h"

#include <cstring>

// Refuses an item that cannot be used as written: cutting a path or an area number would
// make the run open another file than the one the settings name.
static bool fits(const char *name, const char *item, const char *what, size_t cap)
{
    if (std::strlen(item) <= cap) return true;
    say("Error in %s: %s is longer than %zu characters\n\r", name, what, cap);
    faillasting(true);
    return false;
}

int areavalue(const char *tmsgarea)
{
    if (!*tmsgarea) return -1;
    int v = 0;
    for (const char *s = tmsgarea; *s; s++) {
        if (*s < '0' || *s > '9') return -1;
        v = v * 10 + (*s - '0');
        if (v > areamax) return -1;
    }
    return v >= 1 ? v : -1;
}

bool posts(const RunSettings &rs)
{
    return rs.postmode == '@' || rs.postmode == '%' || rs.postmode == '&';
}

// Refuses an area the BBS does not have: its messages would go into files the BBS never
// reads, and their index entries into another area's.
static bool isarea(const char *name, const RunSettings &rs)
{
    if (areavalue(rs.tmsgarea) > 0) return true;
    say("Error in %s: the message area \"%s\" is not a number from 1 to %d\n\r", name, rs.tmsgarea,
        areamax);
    faillasting(true);
    return false;
}

// Refuses an empty search string where it would post: every line of every caller holds it.
static bool searches(const char *name, const RunSettings &rs)
{
    if (!rs.ttscan[0] && posts(rs)) {
        say("Error in %s: the search string (line 8) is empty, so every line of every caller "
            "would match\n\r",
            name);
        faillasting(true);
        return false;
    }
    return true;
}

bool readcfg(const char *name, RunSettings &rs)
{
    std::memset(&rs, 0, sizeof rs);
    dfile *f = openfile(name, "rt", "Error opening %s\n\r");
    if (!f) return false;
    char *items[item_search] = {rs.log,  rs.bconfig, rs.tmsgarea, rs.logf,
                                rs.mode, rs.priv,    rs.alias};
    for (char *item : items) dword(f, item, wordcap);
    while (rs.twords < searchwords && dword(f, rs.tscan[rs.twords], wordcap) >= 0) rs.twords++;
    // Items cut short by a failed read would move the later ones.
    if (!readdone(f)) return false;

    for (int i = 0; i < rs.twords; i++) {
        if (i > 0) std::strcat(rs.ttscan, " ");
        std::strcat(rs.ttscan, rs.tscan[i]);
    }
    rs.report = std::strcmp(rs.logf, "Y") == 0;
    rs.postmode = rs.mode[0];
    rs.privmsg = std::strcmp(rs.priv, "Y") == 0;
    rs.aliases = std::strcmp(rs.alias, "Y") == 0;
    return fits(name, rs.log, "the BBS log path", pathlen) &&
           fits(name, rs.bconfig, "the BBS config directory", pathlen) && isarea(name, rs) &&
           fits(name, rs.tmsgarea, "the message area number", arealen) && searches(name, rs);
}

bool samesettings(const RunSettings &a, const RunSettings &b)
{
    // The rest of RunSettings is made from these.
    const char *as[] = {a.log, a.bconfig, a.tmsgarea, a.logf, a.mode, a.priv, a.alias};
    const char *bs[] = {b.log, b.bconfig, b.tmsgarea, b.logf, b.mode, b.priv, b.alias};
    for (size_t i = 0; i < sizeof as / sizeof as[0]; i++)
        if (std::strcmp(as[i], bs[i]) != 0) return false;
    if (a.twords != b.twords) return false;
    for (int i = 0; i < a.twords; i++)
        if (std::strcmp(a.tscan[i], b.tscan[i]) != 0) return false;
    return true;
}
