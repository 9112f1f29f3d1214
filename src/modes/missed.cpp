#include "modes/missed.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "dos/readfail.h"
#include "lookup/userindex.h"
#include "scan/rules.h"
#include "scan/scan.h"
#include "scan/spot.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static bool space(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The first maxwords words of s[0..n) joined by single blanks.
static void joinwords(const char *s, size_t n, size_t maxwords, std::string &out)
{
    out.clear();
    size_t i = 0;
    for (size_t k = 0; k < maxwords; k++) {
        while (i < n && space((unsigned char)s[i])) i++;
        if (i == n) break;
        size_t start = i;
        while (i < n && !space((unsigned char)s[i])) i++;
        if (k > 0) out += ' ';
        out.append(s + start, i - start);
    }
}

static void fold(std::string &s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
}

static bool holds(const std::string &s, const std::string &t)
{
    return t.empty() || memmem(s.data(), s.size(), t.data(), t.size()) != nullptr;
}

static unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c;
}

// Whether s[0..n) holds the folded word a with letter case ignored: the places of its first
// byte in either case, then the rest.
static bool anchorin(const char *s, size_t n, const std::string &a)
{
    size_t m = a.size();
    if (m == 0) return true;
    if (n < m) return false;
    unsigned char lo = (unsigned char)a[0],
                  up = lo >= 'a' && lo <= 'z' ? (unsigned char)(lo - 32) : lo;
    const char *end = s + n - m + 1;
    for (const char *q = s; q < end; q++) {
        const char *l = (const char *)std::memchr(q, lo, (size_t)(end - q));
        const char *u =
            up == lo ? nullptr : (const char *)std::memchr(q, up, (size_t)(l ? l - q : end - q));
        q = u ? u : l;
        if (!q) return false;
        size_t i = 1;
        while (i < m && lower((unsigned char)q[i]) == (unsigned char)a[i]) i++;
        if (i == m) return true;
    }
    return false;
}

// What became of one line of the log, piece by piece.
struct MissLine {
    std::string text; // its first misslinecap bytes, the line feed left out
    size_t pieces;
    bool matched;  // a piece was a match whose caller was found
    bool dropped;  // a piece was a match whose caller was not found
    bool inside;   // a piece was inside a caller's section
    bool outside;  // a piece outside a caller's section held the string on its ten words
    bool anchored; // a piece held the search string's anchor word, letter case ignored
};

// The second pass: the section state as the scan had it, and the line being read.
struct Lister {
    const RunConfig *cf;
    Handler *h;
    std::string tt, ttf, anchor; // the search string, it folded, and its anchor word folded
    ScanState st;
    MissLine l;
    unsigned long long number; // of the line being read, from 1
    char piece[inscancap];     // the piece being filled, zeros behind it
    size_t plen;
    std::string form, ten;
};

// The reason the line was no match, or -1 when it is near none (or was a match).
static int reasonof(const MissLine &l, const std::string &tt, const std::string &ttf,
                    const std::string &anchor, std::string &form)
{
    if (l.matched) return -1;
    if (l.outside) return 0;
    if (l.dropped) return 1;
    if (!l.anchored && (l.pieces == 1 || !anchorin(l.text.data(), l.text.size(), anchor)))
        return -1;
    joinwords(l.text.data(), l.text.size(), SIZE_MAX, form);
    std::string folded = form;
    fold(folded);
    if (!holds(folded, ttf)) return -1;
    if (!l.inside) return 0;
    if (!holds(form, tt)) return 4;
    // On the line's first ten words, uncut, the string is found only where the cut hid it.
    std::string ten;
    joinwords(l.text.data(), l.text.size(), 10, ten);
    return l.pieces > 1 && holds(ten, tt) ? 2 : 3;
}

static void showmissed(unsigned long long number, int reason, const std::string &text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127) {
            shown += (char)c;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
    }
    say("missed line %llu (%s): %s\n", number, missreasons[reason], shown.c_str());
}

// Takes the full piece through the section rules. False when USERS.BBS could not be read.
static bool takepiece(Lister &ls)
{
    const char *tts = ls.tt.c_str();
    MissLine &l = ls.l;
    Match m;
    bool near = anchorin(ls.piece, ls.plen, ls.anchor);
    bool match = scanpiece(ls.st, ls.piece, ls.plen, tts, ls.tt.size(), m);
    l.pieces++;
    l.anchored = l.anchored || near;
    l.inside = l.inside || ls.st.uflag == 1;
    if (match) {
        char tname[usercap], ualias[usercap];
        const char *users = ls.cf->hs.users;
        int got = findcaller(m.uname, ls.h->bbsuser, users, ls.h->ix, tname, ualias);
        if (got == caller_failed) {
            readfail(dname(ls.h->bbsuser), errno);
            return false;
        }
        (got == caller_found ? l.matched : l.dropped) = true;
    } else if (near && ls.st.uflag != 1) {
        joinwords(ls.piece, ls.plen, 10, ls.ten);
        l.outside = l.outside || holds(ls.ten, ls.tt);
    }
    std::memset(ls.piece, 0, sizeof ls.piece);
    ls.plen = 0;
    return true;
}

// Text of the line being read (its carriage returns dropped), cut into pieces as the scan
// reads them. False when USERS.BBS could not be read.
static bool feed(Lister &ls, const unsigned char *t, size_t n)
{
    MissLine &l = ls.l;
    size_t keep = n < misslinecap - l.text.size() ? n : misslinecap - l.text.size();
    l.text.append((const char *)t, keep);
    while (n > 0) {
        size_t k = piecelen - ls.plen < n ? piecelen - ls.plen : n;
        std::memcpy(ls.piece + ls.plen, t, k);
        ls.plen += k;
        t += k;
        n -= k;
        if (ls.plen == piecelen && !takepiece(ls)) return false;
    }
    return true;
}

// Ends the line being read, by its line feed (lf) or by the end of the text, and lists it
// when it came near a match. False when USERS.BBS could not be read.
static bool endline(Lister &ls, bool lf)
{
    if (lf) ls.piece[ls.plen++] = '\n';
    if (ls.plen > 0 && !takepiece(ls)) return false;
    MissLine &l = ls.l;
    if (l.pieces > 0) {
        int reason = reasonof(l, ls.tt, ls.ttf, ls.anchor, ls.form);
        if (reason >= 0) showmissed(ls.number, reason, l.text);
        ls.number++;
    }
    l.text.clear();
    l.pieces = 0;
    l.matched = l.dropped = l.inside = l.outside = l.anchored = false;
    return true;
}

// A line of the log whose carriage returns are all before its line feed and that holds
// no place below can neither change the section nor come near a match: only its number
// counts. The places are found once for each stretch the stream gives, as the scan finds
// its own: in the text as it is, the separators and naming words (by the key search); in
// the text with letter case folded, the search string's anchor word (spotfold, built from
// the folded string).
struct Places {
    Spotter spfold;
    bool every; // the search string has no word: every line is near
    std::vector<SpotMark> marks;
    std::vector<size_t> rules, words; // the places, in order
};

// The places in p[0..n) of the kinds asked, in order. In a stretch that does not end the
// text, the last bytes are not decided: a place stands at their start.
static void findplaces(const Spotter &sp, const unsigned char *p, size_t n, bool final,
                       unsigned kinds, std::vector<SpotMark> &marks, std::vector<size_t> &out)
{
    out.clear();
    size_t lim, nm = n ? spotmarks(sp, p, n, final, marks.data(), lim) : 0;
    if (!n) lim = 0;
    for (size_t k = 0; k < nm; k++)
        for (uint32_t b = marks[k].bits; b; b &= b - 1) {
            size_t c = marks[k].at + (size_t)__builtin_ctz(b);
            if (c < lim && (spotat(sp, p, c, n) & kinds)) out.push_back(c);
        }
    if (lim < n) out.push_back(lim);
}

// The same for the rules' texts, which the scan's pass leaves to the key search: the last
// bytes, where a text could run past the stretch, are not decided.
static void findkeys(const unsigned char *p, size_t n, bool final, std::vector<size_t> &out)
{
    out.clear();
    size_t lim = final ? n : n > keyreach() ? n - keyreach() : 0;
    for (size_t c = keyafter(p, 0, n, spot_sep | spot_user); c < lim;
         c = keyafter(p, c + 1, n, spot_sep | spot_user))
        out.push_back(c);
    if (lim < n) out.push_back(lim);
}

// Whether a place of the list lies before e, the list read from k on; k moves past the
// places before from.
static bool placed(const std::vector<size_t> &v, size_t &k, size_t from, size_t e)
{
    while (k < v.size() && v[k] < from) k++;
    return k < v.size() && v[k] < e;
}

// The first place of the list at or after from, read from k on; n when none is left.
static size_t nextplace(const std::vector<size_t> &v, size_t &k, size_t from, size_t n)
{
    while (k < v.size() && v[k] < from) k++;
    return k < v.size() ? v[k] : n;
}

// The line feeds in p[0..n), counted in 32-bit lanes so that the loop runs at the vector width.
static size_t countlf(const unsigned char *p, size_t n)
{
    uint32_t c = 0;
    for (size_t i = 0; i < n; i++) c += p[i] == '\n';
    return c;
}

// The lines of the stretch p[0..n) of the text reading, whole lines only unless final; gives
// how many bytes it took; midline tells that a line longer than a stretch goes on. folded
// holds the stretch with letter case folded.
static bool takestretch(Lister &ls, Places &pl, const unsigned char *p, size_t n, bool final,
                        bool &midline, const unsigned char *folded, size_t &took)
{
    // Carriage returns not before a line feed: every line of the stretch then goes through
    // the rules, as the texts could lie across them.
    unsigned char lone = n > 0 && p[n - 1] == '\r';
    for (size_t i = 0; i + 1 < n; i++) lone |= (unsigned char)((p[i] == '\r') & (p[i + 1] != '\n'));
    bool every = lone != 0 || pl.every;
    findkeys(p, n, final, pl.rules);
    if (!pl.every) findplaces(pl.spfold, folded, n, final, spot_word, pl.marks, pl.words);
    size_t pos = 0, kr = 0, kw = 0;
    while (pos < n) {
        if (!every && !midline) {
            // The lines before the next place only count: on to the start of its line.
            size_t c = nextplace(pl.rules, kr, pos, n);
            if (!pl.every) c = std::min(c, nextplace(pl.words, kw, pos, n));
            const void *lf = c > pos ? memrchr(p + pos, '\n', c - pos) : nullptr;
            size_t start = lf ? (size_t)((const unsigned char *)lf - p) + 1 : pos;
            ls.number += countlf(p + pos, start - pos);
            pos = start;
            if (pos == n) break;
        }
        const void *q = std::memchr(p + pos, '\n', n - pos);
        size_t e = q ? (size_t)((const unsigned char *)q - p) : n; // the line feed or the end
        // A line that starts in the stretch and ends past it waits for the next one; only a
        // line longer than a whole stretch is taken in parts.
        if (!q && !final && pos > 0) break;
        bool take = every || midline || !q || placed(pl.rules, kr, pos, e) ||
                    (!pl.every && placed(pl.words, kw, pos, e));
        if (take) {
            // The text reading: every carriage return dropped.
            size_t a = pos;
            while (a < e) {
                const void *cr = std::memchr(p + a, '\r', e - a);
                size_t b = cr ? (size_t)((const unsigned char *)cr - p) : e;
                if (!feed(ls, p + a, b - a)) return false;
                a = b + (cr ? 1 : 0);
            }
            if (q || final) {
                if (!endline(ls, q != nullptr)) return false;
                midline = false;
            } else {
                midline = true;
            }
        } else {
            ls.number++;
        }
        pos = q ? e + 1 : n;
    }
    took = pos;
    return true;
}

bool listmissed(const RunConfig &cf, dfile *bbslog, Handler &h, int64_t end)
{
    auto ls = std::make_unique<Lister>();
    ls->cf = &cf;
    ls->h = &h;
    ls->tt = cf.rs.ttscan;
    ls->ttf = ls->tt;
    fold(ls->ttf);
    ls->number = 1;
    if (dseek(bbslog, 0, dseek_set) != 0) return !readfailed(bbslog);
    // The folded stretch with room behind for the search's vector loads.
    std::vector<unsigned char> folded(dviewmax + 64);
    auto pl = std::make_unique<Places>();
    // The word of the folded search string that its spotter anchors on: every way of the
    // reasons finds it somewhere in the line, so a line without it is near no match.
    pl->every = !makespotter(pl->spfold, ls->ttf.c_str());
    ls->anchor.assign((const char *)pl->spfold.word, pl->spfold.wlen);
    pl->marks.resize(spotmarkcap(dviewmax));
    bool midline = false;
    for (;;) {
        const unsigned char *p = nullptr;
        int64_t at = dtell(bbslog);
        size_t n = at < end ? dview(bbslog, &p, dviewmax) : 0;
        if (derror(bbslog)) break;
        bool final = deof(bbslog) || n == 0;
        // The pass ends where the scan's did, and the readable text at a byte 26.
        if (n > (uint64_t)(end - at)) n = (size_t)(end - at), final = true;
        if (const void *z = n ? std::memchr(p, 26, n) : nullptr)
            n = (size_t)((const unsigned char *)z - p), final = true;
        for (size_t i = 0; i < n; i++)
            folded[i] = (unsigned char)(p[i] + ((unsigned char)(p[i] - 'A') < 26 ? 32 : 0));
        size_t took = 0;
        if (!takestretch(*ls, *pl, p, n, final, midline, folded.data(), took)) return false;
        if (final) {
            if (midline && !endline(*ls, false)) return false;
            break;
        }
        dtake(bbslog, took);
    }
    return !readfailed(bbslog);
}
