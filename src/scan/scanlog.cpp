#include "scan/scanlog.h"

#include "dos/dfile.h"
#include "scan/lookup.h"

#include <cstring>

void startscan(LogScan &ls, dfile *bbslog, const char *ttscan)
{
    ls.bbslog = bbslog;
    dseek(bbslog, 0, dseek_end);
    ls.blength = dtell(bbslog);
    dseek(bbslog, 0, dseek_set);
    ls.st = {};
    ls.ttscan = ttscan;
    ls.ttlen = std::strlen(ttscan);
    ls.spotting = makespotter(ls.sp, ttscan);
    ls.slow = 0;
    ls.done = false;
}

// The start of the piece holding position x of the view, which starts a piece itself: the
// line starts after the last line feed before x, and no carriage return lies between.
static size_t piecestart(const unsigned char *p, size_t x)
{
    const void *lf = x ? memrchr(p, '\n', x) : nullptr;
    size_t base = lf ? (size_t)((const unsigned char *)lf - p) + 1 : 0;
    return base + (x - base) / piecelen * piecelen;
}

// Reads one piece as the scan's line reading gives it and takes it through the rules.
static bool readpiece(LogScan &ls, Match &m, bool &match)
{
    char inscan[piecelen + 1];
    size_t len = dgets(inscan, sizeof inscan, ls.bbslog);
    if (len == 0) return false; // the readable text ended before the file (a byte 26)
    if (ls.slow == 1 && inscan[len - 1] == '\n') ls.slow = 0;
    match = scanpiece(ls.st, inscan, len, ls.ttscan, ls.ttlen, m);
    return true;
}

bool nextmatch(LogScan &ls, Match &m)
{
    bool match = false;
    while (!ls.done && dtell(ls.bbslog) < ls.blength) {
        if (ls.slow || !ls.spotting) {
            if (!readpiece(ls, m, match)) break;
            if (match) return true;
            continue;
        }
        const unsigned char *p;
        size_t n = dview(ls.bbslog, &p, 1);
        if (n == 0) break;
        bool final = deof(ls.bbslog);
        Spot s = findspot(ls.sp, p, 0, n, final);
        if (s.kind == spot_none) {
            if (final) break;
            // Keep the piece the undecided bytes begin in, and read on behind it.
            size_t x = s.at;
            if (x > 0 && p[x - 1] == '\r') x--;
            size_t a = piecestart(p, x);
            dtake(ls.bbslog, a);
            dview(ls.bbslog, &p, n - a + 1);
            continue;
        }
        dtake(ls.bbslog, piecestart(p, s.at));
        if (dtell(ls.bbslog) >= ls.blength) break;
        if (s.kind == spot_cr)
            ls.slow = 1;
        else if (s.kind == spot_end)
            ls.slow = 2;
        else if (!readpiece(ls, m, match))
            break;
        else if (match)
            return true;
    }
    ls.done = true;
    return false;
}

bool scanlog(const RunSettings &rs, const HostSetup &hs, const char *outtext, const Streams &io)
{
    static LogScan ls;
    UserIndex ix = {};
    Match m;
    startscan(ls, io.bbslog, rs.ttscan);
    while (nextmatch(ls, m))
        if (!handlematch(m, rs, hs, outtext, io, ix)) return false;
    return true;
}
