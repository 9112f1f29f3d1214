#include "scan/scanlog.h"

#include "dos/dfile.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void startscan(LogScan &ls, dfile *bbslog, const char *ttscan, long from, const ScanState &st)
{
    ls.bbslog = bbslog;
    dseek(bbslog, 0, dseek_end);
    ls.blength = dtell(bbslog);
    dseek(bbslog, from, dseek_set);
    ls.st = st;
    ls.ttscan = ttscan;
    ls.ttlen = std::strlen(ttscan);
    ls.spotting = makespotter(ls.sp, ttscan);
    ls.slow = 0;
    ls.done = false;
    ls.nheld = 0;
    ls.marked = false;
}

// The start of the piece holding position x of the view, which starts a piece itself: the
// line starts after the last line feed before x, and no carriage return lies between.
static size_t piecestart(const unsigned char *p, size_t x)
{
    const void *lf = x ? memrchr(p, '\n', x) : nullptr;
    size_t base = lf ? (size_t)((const unsigned char *)lf - p) + 1 : 0;
    return base + (x - base) / piecelen * piecelen;
}

#if defined(__SSE2__)
// Word w of the bit set of the positions below x.
static uint64_t below(size_t x, int w)
{
    size_t lo = 64 * (size_t)w;
    return x >= lo + 64 ? ~0ull : x <= lo ? 0 : (1ull << (x - lo)) - 1;
}
#endif

// The piece at the start of the view as the line reading gives it: carriage returns
// dropped, up to a line feed or piecelen characters. Gives the bytes of the view it takes,
// 0 when the view ends first or a byte 26 comes (the line reading then decides).
static size_t viewpiece(const unsigned char *p, size_t n, char *inscan, size_t &len)
{
#if defined(__SSE2__)
    // The usual piece, a line with at most a carriage return before its line feed or 79
    // bytes of a longer one, from bit sets over its 80 bytes.
    if (n >= 80) {
        uint64_t lf[2] = {0, 0}, cr[2] = {0, 0}, eot[2] = {0, 0};
        for (int k = 0; k < 5; k++) {
            __m128i v = _mm_loadu_si128((const __m128i *)(p + 16 * k));
            _mm_storeu_si128((__m128i *)(inscan + 16 * k), v);
            int w = k / 4, sh = 16 * (k % 4);
            lf[w] |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))
                     << sh;
            cr[w] |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))
                     << sh;
            eot[w] |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(26)))
                      << sh;
        }
        size_t e = lf[0]   ? (size_t)__builtin_ctzll(lf[0])
                   : lf[1] ? 64 + (size_t)__builtin_ctzll(lf[1])
                           : 80;
        bool eotin = (eot[0] & below(e + 1, 0)) | (eot[1] & below(e + 1, 1));
        uint64_t cr0 = cr[0] & below(e, 0), cr1 = cr[1] & below(e, 1);
        if (e < 80 && !eotin && !(cr0 | cr1) && e <= 78) {
            len = e + 1; // a line and its line feed
            inscan[len] = 0;
            return e + 1;
        }
        if (e < 80 && !eotin && e > 0 && cr0 == below(e, 0) - below(e - 1, 0) &&
            cr1 == below(e, 1) - below(e - 1, 1)) {
            inscan[e - 1] = '\n'; // a line whose line end is CR LF
            inscan[e] = 0;
            len = e;
            return e + 1;
        }
        if (e >= 79 && !(cr[0] & below(79, 0)) && !(cr[1] & below(79, 1)) &&
            !(eot[0] & below(79, 0)) && !(eot[1] & below(79, 1))) {
            len = piecelen; // the first piece of a longer line
            inscan[len] = 0;
            return piecelen;
        }
    }
#endif
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i++];
        if (c == 26) return 0;
        if (c == '\r') continue;
        inscan[k++] = (char)c;
        if (c == '\n' || k == piecelen) {
            inscan[k] = 0;
            len = k;
            return i;
        }
    }
    return 0;
}

// Takes the held pieces through the rules, in file order; none of them can match.
static void release(LogScan &ls, Match &m)
{
    for (int i = 0; i < ls.nheld; i++)
        scanpiece(ls.st, ls.held[i].inscan, ls.held[i].len, ls.ttscan, ls.ttlen, m);
    ls.nheld = 0;
}

// Holds a piece back; a separator voids what is held, as it resets the section state.
static void hold(LogScan &ls, const char *inscan, size_t len, Match &m)
{
    if (separates(inscan, len)) ls.nheld = 0;
    if (ls.nheld == heldcap) release(ls, m);
    HeldPiece &h = ls.held[ls.nheld++];
    std::memcpy(h.inscan, inscan, inscancap);
    h.len = len;
}

// Reads one piece as the scan's line reading gives it and takes it through the rules. A
// piece the search found for its separator or naming words alone (spotted), without the
// search string's word, is held back.
static bool readpiece(LogScan &ls, Match &m, bool &match, bool spotted)
{
    char inscan[inscancap] = {};
    const unsigned char *p;
    size_t len, n = dview(ls.bbslog, &p, 1);
    size_t took = viewpiece(p, n, inscan, len);
    if (took)
        dtake(ls.bbslog, took);
    else
        len = dgets(inscan, piecelen + 1, ls.bbslog);
    if (len == 0) return false; // the readable text ended before the file (a byte 26)
    if (ls.slow == 1 && inscan[len - 1] == '\n') ls.slow = 0;
    match = false;
    if (spotted && !spotword(ls.sp, inscan, len)) {
        hold(ls, inscan, len, m);
        return true;
    }
    release(ls, m);
    match = scanpiece(ls.st, inscan, len, ls.ttscan, ls.ttlen, m);
    return true;
}

// Searches the buffer's unread bytes for candidates, all in one pass.
static bool mark(LogScan &ls)
{
    const unsigned char *p;
    size_t n = dview(ls.bbslog, &p, 1);
    if (n == 0) return false;
    ls.mbase = p;
    ls.mpos = dtell(ls.bbslog);
    ls.mn = n;
    ls.mfinal = deof(ls.bbslog);
    ls.nmarks = spotmarks(ls.sp, p, n, ls.mfinal, ls.marks, ls.mlim);
    ls.mark = 0;
    ls.marked = true;
    return true;
}

// The next place of the searched stretch at or after done, or kind spot_none.
static Spot nextplace(LogScan &ls, size_t done)
{
    while (ls.mark < ls.nmarks) {
        SpotMark &mk = ls.marks[ls.mark];
        if (mk.bits == 0) {
            ls.mark++;
            continue;
        }
        size_t at = mk.at + (size_t)__builtin_ctz(mk.bits);
        mk.bits &= mk.bits - 1;
        if (at >= ls.mlim) break;
        if (at < done) continue; // inside a piece already read
        spotkind k = spotcheck(ls.sp, ls.mbase, at, ls.mn);
        if (k != spot_none) return {at, k};
    }
    ls.mark = ls.nmarks;
    return {ls.mlim, spot_none};
}

// Ends the pass in the stretch at[0..n) of the view, which starts a piece and holds no
// place: at the end of the piece that holds the log's last byte as it was sized at the start,
// or at the end of the stretch when it ends the file first.
static void finish(LogScan &ls, const unsigned char *at, size_t n)
{
    long left = ls.blength - dtell(ls.bbslog);
    if (left > 0 && (size_t)left >= n) dtake(ls.bbslog, n);
    if (left > 0 && (size_t)left < n) {
        size_t x = (size_t)left - 1;
        if (x > 0 && at[x] == '\n' && at[x - 1] == '\r') x--; // CR LF: one piece's line end
        size_t a = piecestart(at, x), len;
        char inscan[inscancap];
        size_t took = viewpiece(at + a, n - a, inscan, len);
        dtake(ls.bbslog, a + (took ? took : n - a));
    }
    ls.done = true;
}

bool nextmatch(LogScan &ls, Match &m)
{
    bool match = false;
    while (!ls.done && dtell(ls.bbslog) < ls.blength) {
        if (ls.slow || !ls.spotting) {
            if (!readpiece(ls, m, match, false)) break;
            if (match) return true;
            continue;
        }
        if (!ls.marked && !mark(ls)) break;
        size_t done = (size_t)(dtell(ls.bbslog) - ls.mpos);
        const unsigned char *at = ls.mbase + done; // the view: it starts a piece
        Spot s = nextplace(ls, done);
        long left = ls.blength - dtell(ls.bbslog);
        if (s.kind == spot_none) {
            if (ls.mfinal) {
                finish(ls, at, ls.mn - done);
                break;
            }
            // Keep the piece the undecided bytes begin in, and read on behind it.
            size_t x = s.at > done ? s.at - done : 0;
            if (x > 0 && at[x - 1] == '\r') x--;
            size_t a = piecestart(at, x);
            if ((long)a > left) {
                finish(ls, at, a);
                break;
            }
            dtake(ls.bbslog, a);
            const unsigned char *p;
            dview(ls.bbslog, &p, ls.mn - done - a + 1);
            ls.marked = false;
            continue;
        }
        size_t a = piecestart(at, s.at - done);
        if ((long)a > left) {
            finish(ls, at, a);
            break;
        }
        dtake(ls.bbslog, a);
        if (dtell(ls.bbslog) >= ls.blength) break;
        if (s.kind == spot_cr || s.kind == spot_end) {
            ls.slow = s.kind == spot_cr ? 1 : 2;
            ls.marked = false;
            continue;
        }
        if (!readpiece(ls, m, match, true)) break;
        // Reading the piece may have refilled the buffer; the marks are then of the old one.
        const unsigned char *p;
        dview(ls.bbslog, &p, 0);
        if (p != ls.mbase + (dtell(ls.bbslog) - ls.mpos)) ls.marked = false;
        if (match) return true;
    }
    ls.done = true;
    return false;
}

long scanat(LogScan &ls, ScanState &st)
{
    Match m;
    release(ls, m);
    st = ls.st;
    return dtell(ls.bbslog);
}
