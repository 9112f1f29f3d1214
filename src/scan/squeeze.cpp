#include "scan/squeeze.h"

#include "scan/lanes.h"

namespace
{
// The whole vectors of raw[i..n) into out at k, while no byte 26 comes; each vector that
// holds carriage returns is copied around them. Gives the position it stopped at.
template <class L>
size_t squeezeblocks(const unsigned char *raw, size_t i, size_t n, unsigned char *out, size_t &k,
                     uint32_t *tat, bool &lone)
{
    const size_t w = L::width;
    for (; i + 2 * w + 1 <= n; i += w) {
        if (i % 64 == 0) tat[i / 64] = (uint32_t)k;
        typename L::vec x = L::load(raw + i);
        if (L::bits(L::eq(x, 26))) break;
        uint32_t cr = L::bits(L::eq(x, '\r'));
        lone = lone | ((cr & ~L::bits(L::eq(L::load(raw + i + 1), '\n'))) != 0);
        if ((cr & (cr - 1)) == 0) {
            // At most one: the bytes before it, then those after it moved down by one.
            size_t b = (size_t)__builtin_ctz(cr | 1u << w);
            L::store(out + k, x);
            L::store(out + k + b, L::load(raw + i + b + 1));
            k += w - (cr != 0);
            continue;
        }
        // Each run between carriage returns: a whole vector stored, the run's length kept.
        size_t from = 0;
        for (; cr; cr &= cr - 1) {
            size_t b = (size_t)__builtin_ctz(cr);
            L::store(out + k, L::load(raw + i + from));
            k += b - from;
            from = b + 1;
        }
        L::store(out + k, L::load(raw + i + from));
        k += w - from;
    }
    return i;
}
} // namespace

size_t squeeze(const unsigned char *raw, size_t n, unsigned char *out, uint32_t *tat, size_t &rawn,
               bool &lone)
{
    size_t i = 0, k = 0;
    lone = false;
#if QUILLON_SIMD && defined(__SSE2__)
    i = squeezeblocks<sselanes>(raw, i, n, out, k, tat, lone);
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
        size_t mid = (lo + hi + 1) / 2;
        if (tat[mid] <= u)
            lo = mid;
        else
            hi = mid - 1;
    }
    size_t k = tat[lo];
    for (size_t i = lo * 64; i < rawn; i++) {
        if (raw[i] == '\r') continue;
        if (k == u) return i + 1;
        k++;
    }
    return rawn;
}
