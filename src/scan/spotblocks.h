// The candidate marks of a stretch, written once over the vector width (see lanes.h).
#pragma once

#include "scan/lanes.h"
#include "scan/spot.h"

namespace
{
// The candidates of the 32 positions at q: bit j for q + j.
template <class L>
[[gnu::always_inline]] inline uint32_t markblock(const Spotter &sp, const unsigned char *q)
{
    uint32_t bits = 0;
    for (int j = 0; j < 32; j += L::width) {
        const unsigned char *r = q + j;
        typename L::vec b0 = L::load(r), b1 = L::load(r + 1), b4 = L::load(r + 4);
        typename L::vec b9 = L::load(r + 9), n1 = L::load(r + sp.o1), n2 = L::load(r + sp.o2);
        typename L::vec m = L::both(L::eq(b0, '-'), L::eq(b9, '-'));
        m = L::either(m, L::both(L::eq(b0, 'U'), L::eq(b4, ':')));
        m = L::either(m, L::butnot(L::eq(b0, '\r'), L::eq(b1, '\n')));
        m = L::either(m, L::eq(b0, 26));
        m = L::either(m, L::both(L::eq(n1, sp.word[sp.o1]), L::eq(n2, sp.word[sp.o2])));
        bits |= L::bits(m) << j;
    }
    return bits;
}

// The marks of the whole blocks of p[i..n) that start below lim, appended at out[count];
// gives the position after the last block marked.
template <class L>
size_t markblocks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                  SpotMark *out, size_t &count)
{
    size_t reach = 32 + (sp.o2 > 9 ? sp.o2 : 9), k = count; // bytes one block reads
    for (; i + reach <= n && i < lim; i += 32) {
        uint32_t bits = markblock<L>(sp, p + i);
        out[k] = {(uint32_t)i, bits};
        k += bits != 0;
    }
    count = k;
    return i;
}
} // namespace

#if QUILLON_AVX2
// The blocks at 32 bytes a step, for processors with AVX2 (compiled on its own for them).
size_t widemarks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                 SpotMark *out, size_t &count);
#endif
