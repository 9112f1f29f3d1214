#include "modes/missed.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "dos/readfail.h"
#include "lookup/userindex.h"
#include "scan/scan.h"

#include <cerrno>
#include <cstring>
#include <string>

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

// The longest word of the search string, letter case folded: every way of the reasons finds
// it somewhere in the line, so a line without it is near no match.
static std::string anchorof(const char *ttscan)
{
    std::string all(ttscan), best, w;
    for (size_t i = 0; i <= all.size(); i++) {
        if (i < all.size() && !space((unsigned char)all[i])) {
            w += all[i];
            continue;
        }
        if (w.size() > best.size()) best = w;
        w.clear();
    }
    fold(best);
    return best;
}

// What became of one line of the log, piece by piece.
struct MissLine {
    std::string text; // its first misslinecap bytes, the line feed left out
    size_t pieces;
    bool matched; // a piece was a match whose caller was found
    bool dropped; // a piece was a match whose caller was not found
    bool inside;  // a piece was inside a caller's section
    bool outside; // a piece outside a caller's section held the string on its ten words
};

// The reason the line was no match, or -1 when it is near none (or was a match).
static int reasonof(const MissLine &l, const std::string &tt, const std::string &ttf,
                    const std::string &anchor, std::string &form)
{
    if (l.matched) return -1;
    if (l.outside) return 0;
    if (l.dropped) return 1;
    form = l.text;
    fold(form);
    if (!holds(form, anchor)) return -1;
    joinwords(l.text.data(), l.text.size(), SIZE_MAX, form);
    std::string folded = form;
    fold(folded);
    if (!holds(folded, ttf)) return -1;
    if (!l.inside) return 0;
    if (holds(form, tt)) {
        std::string ten;
        joinwords(l.text.data(), l.text.size(), 10, ten);
        return l.pieces > 1 && holds(ten, tt) ? 2 : 3;
    }
    return 4;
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

bool listmissed(const RunConfig &cf, dfile *bbslog, Handler &h, off_t end)
{
    const char *ttscan = cf.rs.ttscan;
    size_t ttlen = std::strlen(ttscan);
    std::string tt(ttscan), ttf = tt, anchor = anchorof(ttscan), form, ten;
    fold(ttf);
    if (dseek(bbslog, 0, dseek_set) != 0) return !readfailed(cf.rs.log, bbslog);
    ScanState st = {};
    MissLine l = {};
    unsigned long long number = 1;
    for (;;) {
        char inscan[inscancap] = {};
        size_t len = dtell(bbslog) < end ? dgets(inscan, piecelen + 1, bbslog) : 0;
        if (len > 0) {
            Match m;
            bool match = scanpiece(st, inscan, len, ttscan, ttlen, m);
            l.pieces++;
            l.inside = l.inside || st.uflag == 1;
            if (match) {
                char tname[usercap], ualias[usercap];
                int got = findcaller(m.uname, h.bbsuser, cf.hs.users, h.ix, tname, ualias);
                if (got == caller_failed) {
                    readfail(cf.hs.users, errno);
                    return false;
                }
                (got == caller_found ? l.matched : l.dropped) = true;
            } else if (st.uflag != 1) {
                joinwords(inscan, len, 10, ten);
                l.outside = l.outside || holds(ten, tt);
            }
            bool lf = inscan[len - 1] == '\n';
            size_t keep = lf ? len - 1 : len;
            if (l.text.size() + keep > misslinecap) keep = misslinecap - l.text.size();
            l.text.append(inscan, keep);
            if (!lf) continue;
        }
        if (l.pieces > 0) {
            int reason = reasonof(l, tt, ttf, anchor, form);
            if (reason >= 0) showmissed(number, reason, l.text);
            number++;
        }
        if (len == 0) break;
        l.text.clear();
        l.pieces = 0;
        l.matched = l.dropped = l.inside = l.outside = false;
    }
    return !readfailed(cf.rs.log, bbslog);
}
