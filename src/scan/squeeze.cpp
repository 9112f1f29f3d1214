/*
 * Turns raw bytes into text without carriage returns and maps offsets between the two. squeeze
 * stores in tat the text length at each 64-byte raw boundary; textbelow and rawafter count on from
 * such a mark, so they need the same raw and tat.
 */
#include "scan/squeeze.h"

#include "scan/bodies.h"

size_t squeeze(const unsigned char *raw, size_t n, unsigned char *out, uint32_t *tat, size_t &rawn,
               bool &lone, [[maybe_unused]] bool wide)
{
    size_t i = 0, k = 0;
    lone = false;
#if QUILLON_WIDE
    if (wide) i = widesqueeze(raw, i, n, out, k, tat, lone);
#endif
#if QUILLON_SIMD && defined(__SSE2__)
    i = squeezeblocks<sselanes>(raw, i, n, out, k, tat, lone);
#elif QUILLON_SIMD && defined(__ARM_NEON)
    i = squeezeblocks<neonlanes>(raw, i, n, out, k, tat, lone);
#endif
    i = squeezeblocks<plainlanes>(raw, i, n, out, k, tat, lone);
    for (; i < n; i++) {
        if (i % 64 == 0) tat[i / 64] = (uint32_t)k;
        unsigned char c = raw[i];
        if (c == 26) break;
        if (c == '\r') {
            lone = lone || i + 1 == n || raw[i + 1] != '\n';
            continue;
        }
        out[k++] = c;
    }
    // An end on a multiple of 64 is not marked by the loop: with n = 128, tat[2] is set here for
    // the lookups.
    if (i % 64 == 0) tat[i / 64] = (uint32_t)k;
    rawn = i;
    return k;
}

size_t textbelow(const unsigned char *raw, const uint32_t *tat, size_t r)
{
    size_t k = tat[r / 64];
    for (size_t i = r / 64 * 64; i < r; i++) k += raw[i] != '\r';
    return k;
}

size_t rawafter(const unsigned char *raw, const uint32_t *tat, size_t rawn, size_t t)
{
    if (t == 0) return 0;
    size_t u = t - 1, lo = 0, hi = rawn / 64; // the last mark at or below text byte u
    while (lo < hi) {
        // Rounded up, or lo = mid would stall once hi is lo + 1.
        size_t mid = (lo + hi + 1) / 2;
        if (tat[mid] <= u)
            lo = mid;
        else
            hi = mid - 1;
    }
    size_t k = tat[lo];
    for (size_t i = lo * 64; i < rawn; i++) {
        if (raw[i] == '\r') continue;
        // In a, CR, LF, b, t = 1 gives 1 and t = 2 gives 3.
        if (k == u) return i + 1;
        k++;
    }
    return rawn;
}
