#include "scan/spot.h"

#include "base/seams.h"
#include "scan/bodies.h"

#include <cstdint>
#include <cstring>

static bool space(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// How common a byte is in BBS logs and English text, higher is more common.
static int rank(unsigned char c)
{
    static const char order[] = "etaoinsrhldcumfpgwybvkxjqz";
    if (c >= 'a' && c <= 'z') return 200 + 26 - (int)(std::strchr(order, c) - order);
    if (c >= 'A' && c <= 'Z') return 100 + 26 - (int)(std::strchr(order, c - 'A' + 'a') - order);
    if (c >= '0' && c <= '9') return 190; // every line carries a time
    if (c == '.' || c == ',' || c == ':' || c == '-' || c == '(' || c == ')') return 150;
    if (c > 32 && c < 127) return 80;
    return 20;
}

bool makespotter(Spotter &sp, const char *ttscan)
{
    const unsigned char *s = (const unsigned char *)ttscan;
    int best = -1;
    sp = {};
    for (size_t i = 0; s[i];) {
        while (s[i] && space(s[i])) i++;
        size_t start = i;
        while (s[i] && !space(s[i])) i++;
        size_t len = i - start;
        if (len == 0 || len > spotwordcap) continue;
        // The two rarest bytes of the word; a longer word wins a tie.
        size_t a = 0, b = 0;
        for (size_t k = 1; k < len; k++)
            if (rank(s[start + k]) < rank(s[start + a])) a = k;
        b = a == 0 && len > 1 ? 1 : 0;
        for (size_t k = 0; k < len; k++)
            if (k != a && rank(s[start + k]) < rank(s[start + b])) b = k;
        int score = 1000 - rank(s[start + a]) - (len > 1 ? rank(s[start + b]) : 255);
        score = score * 100 + (int)len;
        if (score <= best) continue;
        best = score;
        std::memcpy(sp.word, s + start, len);
        sp.wlen = len;
        sp.o1 = a < b ? a : b;
        sp.o2 = a < b ? b : a;
    }
    sp.look = sp.wlen > 2 ? sp.wlen - 1 : 1; // the word, or the line feed after a carriage return
#if QUILLON_WIDE
    sp.wide = cpuio.wide();
#endif
    return best >= 0;
}

size_t spotmarks(const Spotter &sp, const unsigned char *p, size_t n, bool final, SpotMark *out,
                 size_t &lim)
{
    lim = final ? n : n > sp.look ? n - sp.look : 0;
    size_t i = 0, k = 0;
#if QUILLON_WIDE
    if (sp.wide) i = widemarks(sp, p, i, n, lim, out, k);
#endif
#if QUILLON_SIMD && defined(__SSE2__)
    i = markblocks<sselanes>(sp, p, i, n, lim, out, k);
#elif QUILLON_SIMD && defined(__ARM_NEON)
    i = markblocks<neonlanes>(sp, p, i, n, lim, out, k);
#endif
    i = markblocks<plainlanes>(sp, p, i, n, lim, out, k);
    // The rest, too near the end for whole blocks: every position is a candidate.
    for (; i < lim; i += 32) out[k++] = {(uint32_t)i, ~0u};
    return k;
}

// The key searches cover a short stretch each (back to the last separator, on to a piece):
// sixteen bytes at a time where the build has them.
#if QUILLON_SIMD && defined(__SSE2__)
typedef sselanes keylanes;
#elif QUILLON_SIMD && defined(__ARM_NEON)
typedef neonlanes keylanes;
#else
typedef plainlanes keylanes;
#endif

size_t keyafter(const unsigned char *p, size_t from, size_t to, unsigned kinds)
{
    const size_t w = keylanes::width;
    size_t i = from;
    for (; i + w + keyreach() <= to; i += w)
        for (uint32_t b = keyblock<keylanes>(p + i, kinds); b; b &= b - 1) {
            size_t s = i + (size_t)__builtin_ctz(b);
            if (keyat(p, s, to, kinds)) return s;
        }
    for (; i < to; i++)
        if (keyat(p, i, to, kinds)) return i;
    return to;
}

size_t keyback(const unsigned char *p, size_t from, size_t to, unsigned kinds)
{
    const size_t w = keylanes::width;
    size_t top = to; // the positions from top on are searched
    // The last positions one by one, while a block there would read past to.
    while (top > from && (top < from + w || top + keyreach() > to))
        if (keyat(p, --top, to, kinds)) return top;
    for (; top >= from + w; top -= w)
        for (uint32_t b = keyblock<keylanes>(p + top - w, kinds); b;) {
            size_t j = 31 - (size_t)__builtin_clz(b);
            if (keyat(p, top - w + j, to, kinds)) return top - w + j;
            b &= ~(1u << j);
        }
    while (top > from)
        if (keyat(p, --top, to, kinds)) return top;
    return SIZE_MAX;
}
