#include "scan/scan.h"

#include "scan/rules.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if QUILLON_SIMD && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
struct word {
    const char *p;
    size_t n;
};

// A bit for each byte of a piece, bit i of the pair for byte i.
struct bits {
    uint64_t w[2];
};
} // namespace

// The normalised line as it is built, with room behind for sixteen-byte copies.
enum { outcap = sscancap + 16 };

// Which bytes of the piece b[0..len) are whitespace (9 to 13 and 32) and which are the
// separator's byte, from its first 80 bytes; the bytes from len on count as whitespace.
static void classify(const unsigned char *b, size_t len, bits &ws, bits &hy)
{
    uint64_t w[5], h[5];
#if QUILLON_SIMD && defined(__SSE2__)
    for (int k = 0; k < 5; k++) {
        __m128i v = _mm_loadu_si128((const __m128i *)(b + 16 * k));
        __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(9));
        __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(4)), x);
        __m128i sp = _mm_or_si128(ctl, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        w[k] = (unsigned)_mm_movemask_epi8(sp);
        h[k] = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(sepline[0])));
    }
#else
    for (int k = 0; k < 5; k++) {
        w[k] = h[k] = 0;
        for (int i = 0; i < 16; i++) {
            unsigned char c = b[16 * k + i];
            w[k] |= (uint64_t)(c == ' ' || (c >= 9 && c <= 13)) << i;
            h[k] |= (uint64_t)(c == (unsigned char)sepline[0]) << i;
        }
    }
#endif
    ws.w[0] = w[0] | w[1] << 16 | w[2] << 32 | w[3] << 48;
    hy.w[0] = h[0] | h[1] << 16 | h[2] << 32 | h[3] << 48;
    ws.w[1] = w[4];
    hy.w[1] = h[4];
    if (len < 64) {
        ws.w[0] |= ~0ull << len;
        hy.w[0] &= ~(~0ull << len);
        ws.w[1] = ~0ull;
        hy.w[1] = 0;
    } else {
        ws.w[1] |= ~0ull << (len - 64);
        hy.w[1] &= ~(~0ull << (len - 64));
    }
}

// The first position at or after i whose bit is set, 128 when none is.
static size_t nextset(const bits &b, size_t i)
{
    if (i < 64) {
        uint64_t x = b.w[0] & (~0ull << i);
        if (x) return (size_t)__builtin_ctzll(x);
        i = 64;
    }
    uint64_t x = b.w[1] & (~0ull << (i - 64));
    return x ? 64 + (size_t)__builtin_ctzll(x) : 128;
}

static void copybytes(char *dst, const unsigned char *src, size_t n)
{
#if QUILLON_SIMD && defined(__SSE2__)
    for (size_t c = 0; c < n; c += 16)
        _mm_storeu_si128((__m128i *)(dst + c), _mm_loadu_si128((const __m128i *)(src + c)));
#else
    std::memcpy(dst, src, n);
#endif
}

// The first ten words of the piece; the rest stay empty.
static void splitwords(const unsigned char *b, size_t len, const bits &ws, word scan[10])
{
    bits nw = {{~ws.w[0], ~ws.w[1]}};
    size_t i = 0;
    int k = 0;
    for (; k < 10; k++) {
        size_t start = nextset(nw, i);
        if (start >= len) break;
        i = nextset(ws, start);
        scan[k] = {(const char *)b + start, i - start};
    }
    for (; k < 10; k++) scan[k] = {(const char *)b + len, 0};
}

// The ten slots joined by single blanks, empty slots included. Gives the length; out has
// room for the sixteen-byte copies, and so has the piece the words lie in.
static size_t normalise(const word scan[10], char *out)
{
    size_t n = 0;
    for (int k = 0; k < 10; k++) {
        if (k > 0) out[n++] = ' ';
        copybytes(out + n, (const unsigned char *)scan[k].p, scan[k].n);
        n += scan[k].n;
    }
    out[n] = 0;
    return n;
}

// The shifts that take bits of single bytes to bits that start runs of the separator's
// length: each doubles the runs, the last makes up the rest ({1, 2, 4, 2} for ten).
constexpr size_t runsteps()
{
    size_t n = 0;
    for (size_t run = 1; run < sepline.size(); n++)
        run += run < sepline.size() - run ? run : sepline.size() - run;
    return n;
}

constexpr std::array<unsigned, runsteps()> runshifts()
{
    std::array<unsigned, runsteps()> s = {};
    size_t run = 1;
    for (unsigned &k : s) {
        k = (unsigned)(run < sepline.size() - run ? run : sepline.size() - run);
        run += k;
    }
    return s;
}

// Whether the piece holds the separator: as many of its bytes in a row.
static bool hasrun(bits r)
{
    static constexpr std::array<unsigned, runsteps()> shifts = runshifts();
    for (unsigned s : shifts) {
        r.w[0] &= r.w[0] >> s | r.w[1] << (64 - s);
        r.w[1] &= r.w[1] >> s;
    }
    return (r.w[0] | r.w[1]) != 0;
}

bool separates(const char *inscan, size_t len)
{
    bits ws, hy;
    classify((const unsigned char *)inscan, len > (size_t)piecelen ? (size_t)piecelen : len, ws,
             hy);
    return hasrun(hy);
}

static bool contains(const char *s, size_t n, const char *t, size_t m)
{
    if (m == 0) return true;
    const char *end = s + n, *p = s;
    while (m <= (size_t)(end - p) &&
           (p = (const char *)std::memchr(p, t[0], (size_t)(end - p) - m + 1))) {
        if (std::memcmp(p + 1, t + 1, m - 1) == 0) return true;
        p++;
    }
    return false;
}

static bool is(const word &w, std::string_view text)
{
    return w.n == text.size() && std::memcmp(w.p, text.data(), w.n) == 0;
}

static bool naming(const word &w)
{
    for (std::string_view t : namingwords)
        if (is(w, t)) return true;
    return false;
}

static void copyword(char *dst, const word &w)
{
    std::memcpy(dst, w.p, w.n);
    dst[w.n] = 0;
}

static void compose(const ScanState &st, char *uname)
{
    if (st.ulname3[0])
        std::snprintf(uname, unamecap, "%s %s %s %s", st.ufname, st.ulname, st.ulname2, st.ulname3);
    else if (st.ulname2[0])
        std::snprintf(uname, unamecap, "%s %s %s", st.ufname, st.ulname, st.ulname2);
    else
        std::snprintf(uname, unamecap, "%s %s", st.ufname, st.ulname);
}

bool scanpiece(ScanState &st, const char *inscan, size_t len, const char *ttscan, size_t ttlen,
               Match &m)
{
    const unsigned char *b = (const unsigned char *)inscan;
    if (len > piecelen) len = piecelen;
    bits ws, hy;
    classify(b, len, ws, hy);
    word scan[10];
    splitwords(b, len, ws, scan);
    if (hasrun(hy)) {
        st.uflag = 0;
        copyword(st.date, scan[1]);
        st.ufname[0] = st.ulname[0] = st.ulname2[0] = st.ulname3[0] = 0;
    }
    if (naming(scan[2])) {
        st.uflag = 1;
        copyword(st.ufname, scan[3]);
        copyword(st.ulname, scan[4]);
        if (!is(scan[5], nameend)) {
            copyword(st.ulname2, scan[5]);
            if (!is(scan[6], nameend)) copyword(st.ulname3, scan[6]);
        }
    }
    if (st.uflag != 1) return false;
    char out[outcap];
    size_t n = normalise(scan, out);
    if (!contains(out, n, ttscan, ttlen)) return false;
    std::memcpy(m.sscan, out, n + 1);
    m.sscanlen = n;
    copyword(m.time, scan[1]);
    compose(st, m.uname);
    std::memcpy(m.date, st.date, sizeof m.date);
    return true;
}
