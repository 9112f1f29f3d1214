#include "scan/spot.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    sp.look = sp.wlen > 10 ? sp.wlen - 1 : 9;
#if defined(__x86_64__)
    sp.wide = __builtin_cpu_supports("avx2");
#endif
    return best >= 0;
}

// Byte by byte, so that the search loops around it call nothing and keep their registers.
static inline bool sameas(const unsigned char *p, const unsigned char *t, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != t[i]) return false;
    return true;
}

spotkind spotat(const Spotter &sp, const unsigned char *p, size_t s, size_t n)
{
    static const unsigned char run[] = "----------", user[] = "User:";
    unsigned char c = p[s];
    if (c == 26) return spot_end;
    if (c == '\r') return s + 1 < n && p[s + 1] == '\n' ? spot_none : spot_cr;
    if (c == '-' && n - s >= 10 && sameas(p + s, run, 10)) return spot_piece;
    if (c == 'U' && n - s >= 5 && sameas(p + s, user, 5)) return spot_piece;
    if (c == sp.word[0] && n - s >= sp.wlen && sameas(p + s, sp.word, sp.wlen)) return spot_piece;
    return spot_none;
}

bool spotword(const Spotter &sp, const char *s, size_t n)
{
    if (n < sp.wlen) return false;
    // Where the word's first tested byte can be, then the whole word there.
    const unsigned char *p = (const unsigned char *)s, *at = p + sp.o1;
    const unsigned char *end = p + sp.o1 + (n - sp.wlen) + 1;
    while ((at = (const unsigned char *)std::memchr(at, sp.word[sp.o1], (size_t)(end - at)))) {
        if (sameas(at - sp.o1, sp.word, sp.wlen)) return true;
        at++;
    }
    return false;
}

#if defined(__x86_64__)
// The candidates of the 32 positions at q, for processors with AVX2.
__attribute__((target("avx2"))) static inline uint32_t block32(const Spotter &sp,
                                                               const unsigned char *q)
{
    const __m256i hy = _mm256_set1_epi8('-'), uu = _mm256_set1_epi8('U');
    const __m256i co = _mm256_set1_epi8(':'), cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n'), eot = _mm256_set1_epi8(26);
    const __m256i w1 = _mm256_set1_epi8((char)sp.word[sp.o1]);
    const __m256i w2 = _mm256_set1_epi8((char)sp.word[sp.o2]);
    __m256i b0 = _mm256_loadu_si256((const __m256i *)q);
    __m256i b1 = _mm256_loadu_si256((const __m256i *)(q + 1));
    __m256i b4 = _mm256_loadu_si256((const __m256i *)(q + 4));
    __m256i b9 = _mm256_loadu_si256((const __m256i *)(q + 9));
    __m256i n1 = _mm256_loadu_si256((const __m256i *)(q + sp.o1));
    __m256i n2 = _mm256_loadu_si256((const __m256i *)(q + sp.o2));
    __m256i m = _mm256_and_si256(_mm256_cmpeq_epi8(b0, hy), _mm256_cmpeq_epi8(b9, hy));
    m = _mm256_or_si256(m, _mm256_and_si256(_mm256_cmpeq_epi8(b0, uu), _mm256_cmpeq_epi8(b4, co)));
    m = _mm256_or_si256(m,
                        _mm256_andnot_si256(_mm256_cmpeq_epi8(b1, lf), _mm256_cmpeq_epi8(b0, cr)));
    m = _mm256_or_si256(m, _mm256_cmpeq_epi8(b0, eot));
    m = _mm256_or_si256(m, _mm256_and_si256(_mm256_cmpeq_epi8(n1, w1), _mm256_cmpeq_epi8(n2, w2)));
    return (uint32_t)_mm256_movemask_epi8(m);
}

// The marks of the 32-byte blocks, two at a time; gives where it stopped.
__attribute__((target("avx2"))) static size_t marks32(const Spotter &sp, const unsigned char *p,
                                                      size_t n, size_t lim, SpotMark *out,
                                                      size_t &count)
{
    size_t reach = 64 + (sp.o2 > 9 ? sp.o2 : 9), i = 0, k = count;
    for (; i + reach <= n && i < lim; i += 64) {
        uint32_t lo = block32(sp, p + i), hi = block32(sp, p + i + 32);
        out[k] = {(uint32_t)i, lo};
        k += lo != 0;
        out[k] = {(uint32_t)i + 32, hi};
        k += hi != 0;
    }
    count = k;
    return i;
}
#endif

size_t spotmarks(const Spotter &sp, const unsigned char *p, size_t n, bool final, SpotMark *out,
                 size_t &lim)
{
    lim = final ? n : n > sp.look ? n - sp.look : 0;
    size_t i = 0, k = 0;
#if defined(__x86_64__)
    if (sp.wide) i = marks32(sp, p, n, lim, out, k);
#endif
#if defined(__SSE2__)
    size_t reach = 16 + (sp.o2 > 9 ? sp.o2 : 9); // bytes one block reads
    const __m128i hy = _mm_set1_epi8('-'), uu = _mm_set1_epi8('U'), co = _mm_set1_epi8(':');
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eot = _mm_set1_epi8(26);
    const __m128i w1 = _mm_set1_epi8((char)sp.word[sp.o1]);
    const __m128i w2 = _mm_set1_epi8((char)sp.word[sp.o2]);
    for (; i + reach <= n && i < lim; i += 16) {
        const unsigned char *q = p + i;
        __m128i b0 = _mm_loadu_si128((const __m128i *)q);
        __m128i b1 = _mm_loadu_si128((const __m128i *)(q + 1));
        __m128i b4 = _mm_loadu_si128((const __m128i *)(q + 4));
        __m128i b9 = _mm_loadu_si128((const __m128i *)(q + 9));
        __m128i n1 = _mm_loadu_si128((const __m128i *)(q + sp.o1));
        __m128i n2 = _mm_loadu_si128((const __m128i *)(q + sp.o2));
        __m128i m = _mm_and_si128(_mm_cmpeq_epi8(b0, hy), _mm_cmpeq_epi8(b9, hy));
        m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(b0, uu), _mm_cmpeq_epi8(b4, co)));
        m = _mm_or_si128(m, _mm_andnot_si128(_mm_cmpeq_epi8(b1, lf), _mm_cmpeq_epi8(b0, cr)));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(b0, eot));
        m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(n1, w1), _mm_cmpeq_epi8(n2, w2)));
        uint32_t bits = (uint32_t)_mm_movemask_epi8(m);
        out[k] = {(uint32_t)i, bits};
        k += bits != 0;
    }
#endif
    // The rest, too near the end for whole blocks: every position is a candidate.
    for (; i < lim; i += 32) out[k++] = {(uint32_t)i, ~0u};
    return k;
}
