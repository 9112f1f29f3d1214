#include "scan/scanlog.h"

#include "dos/dfile.h"
#include "scan/lanes.h"

#include <cstdint>
#include <cstring>

void startscan(LogScan &ls, dfile *bbslog, const char *ttscan, off_t from, const ScanState &st)
{
    ls.bbslog = bbslog;
    dseek(bbslog, 0, dseek_end);
    ls.blength = dtell(bbslog);
    dseek(bbslog, from, dseek_set);
    ls.st = st;
    ls.ttscan = ttscan;
    ls.ttlen = std::strlen(ttscan);
    ls.spotting = makespotter(ls.sp, ttscan);
    ls.squeezing = false;
    ls.done = false;
    ls.ready = false;
    ls.at = dtell(bbslog);
}

// Where in the stretch the pieces of the pass end: the last position a piece of the pass
// can start at.
static void passlast(LogScan &ls)
{
    off_t r = ls.blength - 1 - ls.spos; // the raw offset of the pass's last byte; a stretch
                                        // starts before it
    if (r < 0)
        ls.last = 0;
    else if (r >= (off_t)ls.rawn)
        ls.last = SIZE_MAX;
    else
        ls.last = ls.squeezed ? textbelow(ls.raw, ls.tat, (size_t)r) : (size_t)r;
}

// Searches the unread bytes of the stream, at least want of them when the file has them:
// as they are, or in their text reading when they may hold a lone carriage return.
static void newstretch(LogScan &ls, size_t want)
{
    ls.rawn = dview(ls.bbslog, &ls.raw, want);
    ls.spos = dtell(ls.bbslog);
    ls.final = deof(ls.bbslog);
    ls.squeezed = ls.squeezing || !ls.spotting;
    if (ls.squeezed) {
        size_t rawn;
        ls.n = squeeze(ls.raw, ls.rawn, ls.text, ls.tat, rawn, ls.squeezing, ls.sp.wide);
        ls.final = ls.final || rawn < ls.rawn;
        ls.rawn = rawn;
        ls.t = ls.text;
    } else {
        ls.n = ls.rawn;
        ls.t = ls.raw;
    }
    if (ls.spotting)
        ls.nmarks = spotmarks(ls.sp, ls.t, ls.n, ls.final, ls.marks, ls.lim);
    else
        ls.nmarks = 0, ls.lim = ls.n;
    ls.mark = 0;
    ls.base = ls.next = 0;
    passlast(ls);
    ls.ready = true;
}

#if QUILLON_SIMD && defined(__SSE2__)
typedef sselanes backlanes;
#elif QUILLON_SIMD && defined(__ARM_NEON)
typedef neonlanes backlanes;
#else
typedef plainlanes backlanes;
#endif

// Just after the last line feed before position c of the stretch, from (a piece start at
// or before c) when none is there: the nearest two vectors first, as a line feed is seldom
// far.
static size_t linestart(const LogScan &ls, size_t c, size_t from)
{
    const size_t w = backlanes::width;
    size_t i = c;
    for (int k = 0; k < 2 && i >= from + w; k++, i -= w) {
        uint32_t lf = backlanes::bits(backlanes::eq(backlanes::load(ls.t + i - w), '\n'));
        if (lf) return i - w + (size_t)(32 - __builtin_clz(lf));
    }
    const void *lf = i > from ? memrchr(ls.t + from, '\n', i - from) : nullptr;
    return lf ? (size_t)((const unsigned char *)lf - ls.t) + 1 : from;
}

// The start of the piece that holds position c of the stretch, from being a piece start at
// or before it: the line starts after the last line feed before c, and its pieces are
// piecelen characters each. (The line feed of a CR LF may come out as a piece of its own;
// it ends where its piece does.)
static size_t pieceof(const LogScan &ls, size_t c, size_t from)
{
    size_t line = linestart(ls, c, from);
    return line + (c - line) / piecelen * piecelen;
}

enum piecehow {
    piece_ok,
    piece_short, // the stretch ends before the piece does
    piece_text,  // the raw bytes hold a lone carriage return or a byte 26 there
};

// The piece at ps as the line reading gives it, into inscan (len characters); end is set to
// where it ends in the stretch.
static piecehow pieceat(const LogScan &ls, size_t ps, char *inscan, size_t &len, size_t &end)
{
    const unsigned char *p = ls.t + ps;
    size_t avail = ls.n - ps;
    const void *lf = std::memchr(p, '\n', avail < piecelen + 1 ? avail : piecelen + 1);
    size_t e = 0; // raw bytes of the piece
    bool crlf = false;
    if (lf) {
        e = (size_t)((const unsigned char *)lf - p) + 1;
        crlf = e >= 2 && p[e - 2] == '\r';
        if (e - crlf > piecelen) e = 0, crlf = false; // a longer line: its first piece
    }
    if (e == 0) {
        if (avail >= piecelen)
            e = piecelen;
        else if (ls.final && avail > 0)
            e = avail; // the piece the text ends in
        else
            return piece_short;
    }
    size_t body = crlf ? e - 2 : e;
    if (!ls.squeezed && (std::memchr(p, '\r', body) || std::memchr(p, 26, e))) return piece_text;
    std::memcpy(inscan, p, body);
    len = body;
    if (crlf) inscan[len++] = '\n';
    inscan[len] = 0;
    end = ps + e;
    return piece_ok;
}

// The file offset just after the piece that ends at end of the stretch: a piece the text
// ends in takes the carriage returns behind it too.
static off_t rawend(const LogScan &ls, size_t end, const char *inscan, size_t len)
{
    if (ls.final && end == ls.n && len < piecelen && inscan[len - 1] != '\n')
        return ls.spos + (off_t)ls.rawn;
    return ls.spos + (off_t)(ls.squeezed ? rawafter(ls.raw, ls.tat, ls.rawn, end) : end);
}

// Takes the piece at ps through the rules for the section state it leaves; gives where it
// ends (ps when the stretch cannot give it).
static size_t statepiece(LogScan &ls, size_t ps)
{
    char inscan[inscancap] = {};
    size_t len, end;
    if (pieceat(ls, ps, inscan, len, end) != piece_ok) return ps;
    Match m;
    scanpiece(ls.st, inscan, len, ls.ttscan, ls.ttlen, m);
    return end;
}

// Brings the section state up to piece start x from the pieces taken (next): none of the
// pieces between can match, only change the state. A separator resets all of it, so only the
// last piece that holds one counts, and the naming lines after it, in order: the search goes
// back to that separator, then on through the naming words.
static void catchup(LogScan &ls, size_t x)
{
    if (x <= ls.next) return;
    size_t from = ls.next, top = x;
    while (top > ls.next) {
        size_t s = keyback(ls.t, ls.next, top, spot_sep);
        if (s == SIZE_MAX) break;
        size_t ps = pieceof(ls, s, ls.next);
        if (s + sepline.size() <= ps + piecelen) { // the separator lies in the piece
            from = statepiece(ls, ps);
            break;
        }
        top = s + sepline.size() - 1;
    }
    // Each piece that holds a naming word's key, whole or not: one that is no naming line
    // leaves the state as it is.
    for (size_t base = from;;) {
        size_t s = keyafter(ls.t, from, x, spot_user);
        if (s >= x) break;
        size_t ps = pieceof(ls, s, base), end = statepiece(ls, ps);
        from = end > s ? end : s + 1;
        base = end > s ? end : ps;
    }
    ls.next = ls.base = x;
}

// Leaves the stretch for one that starts at its piece start x: refilled behind it, or, when
// text is set, x's bytes in their text reading.
static void movestretch(LogScan &ls, size_t x, bool text)
{
    catchup(ls, x);
    size_t r = ls.squeezed ? rawafter(ls.raw, ls.tat, ls.rawn, x) : x;
    dtake(ls.bbslog, r);
    ls.squeezing = ls.squeezing || text;
    newstretch(ls, text ? 0 : ls.rawn - r + 1);
}

// Ends the pass after the piece that holds the last position of the pass in the stretch.
// False when that piece does not end in the stretch.
static bool endpass(LogScan &ls)
{
    if (ls.n > 0) {
        size_t q = ls.last < ls.n ? ls.last : ls.n - 1;
        if (q >= ls.next) {
            char inscan[inscancap] = {};
            size_t ps = pieceof(ls, q, ls.base), len, end;
            piecehow h = pieceat(ls, ps, inscan, len, end);
            if (h != piece_ok) {
                movestretch(ls, ps, h == piece_text);
                return false;
            }
            catchup(ls, end);
            ls.at = rawend(ls, end, inscan, len);
        }
    }
    ls.done = true;
    return true;
}

// The next candidate of the stretch that is a place, at or after next and before lim; its
// kinds, 0 when none is left.
static unsigned nextplace(LogScan &ls, size_t &c)
{
    while (ls.mark < ls.nmarks) {
        SpotMark &mk = ls.marks[ls.mark];
        if (mk.bits == 0) {
            ls.mark++;
            continue;
        }
        c = mk.at + (size_t)__builtin_ctz(mk.bits);
        mk.bits &= mk.bits - 1;
        if (c >= ls.lim) break;
        if (c < ls.next) continue; // inside a piece already taken
        unsigned k = spotat(ls.sp, ls.t, c, ls.n);
        if (k) return k;
    }
    ls.mark = ls.nmarks;
    return 0;
}

// Takes the piece at ps through the rules after the held ones. False when the stretch
// cannot give it (it has moved on for it).
static bool takepiece(LogScan &ls, size_t ps, Match &m, bool &match)
{
    char inscan[inscancap] = {};
    size_t len, end;
    piecehow h = pieceat(ls, ps, inscan, len, end);
    if (h != piece_ok) {
        movestretch(ls, ps, h == piece_text);
        return false;
    }
    catchup(ls, ps);
    match = scanpiece(ls.st, inscan, len, ls.ttscan, ls.ttlen, m);
    ls.next = ls.base = end;
    ls.at = rawend(ls, end, inscan, len);
    return true;
}

bool nextmatch(LogScan &ls, Match &m)
{
    while (!ls.done) {
        if (!ls.ready) {
            if (dtell(ls.bbslog) >= ls.blength) {
                ls.done = true;
                break;
            }
            newstretch(ls, 1);
        }
        size_t c = 0;
        unsigned k = ls.spotting ? nextplace(ls, c) : (unsigned)spot_word;
        if (!ls.spotting) c = ls.next;
        if (k == 0 || c >= ls.n) {
            // Nothing more is decided in the stretch.
            if (ls.final) {
                if (endpass(ls)) break;
                continue;
            }
            size_t x = ls.next >= ls.lim ? ls.next
                       : ls.lim < ls.n   ? pieceof(ls, ls.lim, ls.base)
                                         : ls.n;
            if (x > ls.last) {
                if (endpass(ls)) break;
                continue;
            }
            movestretch(ls, x, false);
            continue;
        }
        size_t ps = ls.spotting ? pieceof(ls, c, ls.base) : c;
        if (ps > ls.last) {
            if (endpass(ls)) break;
            continue;
        }
        if (k & spot_end) { // the readable text ends here
            ls.n = ls.rawn = ls.lim = c;
            ls.final = true;
            continue;
        }
        ls.base = ps;
        if (k & spot_cr) {
            movestretch(ls, ps, true);
            continue;
        }
        // Near the end of the piece (piecelen after ps at the latest) a text counts only where
        // it lies whole inside it.
        size_t room = ps + piecelen - c;
        if (ls.spotting && room <= ls.sp.look)
            k = spotat(ls.sp, ls.t, c, c + room < ls.n ? c + room : ls.n);
        if (k & spot_word) {
            bool match = false;
            if (takepiece(ls, ps, m, match) && match) return true;
        }
    }
    ls.done = true;
    return false;
}

void scanto(LogScan &ls, off_t end)
{
    if (end < ls.blength) ls.blength = end;
    if (ls.ready) passlast(ls);
}

off_t scanat(LogScan &ls, ScanState &st)
{
    st = ls.st;
    return ls.at;
}
