// The searches over the log's raw bytes, each written once over the vector width (see
// lanes.h): the candidate marks of a stretch and its text reading.
#pragma once

#include "scan/lanes.h"
#include "scan/spot.h"

namespace
{
// The word's two tested bytes and their offsets, held apart from the Spotter so that the loop
// keeps them in registers.
struct wordbytes {
    size_t o1, o2;
    unsigned char c1, c2;
};

// The candidates of the 32 positions at q: bit j for q + j. The word by two of its bytes, at
// offsets the compiler knows, a carriage return whose next byte is no line feed, a byte 26:
// ten operations a vector.
template <class L>
[[gnu::always_inline]] inline uint32_t markblock(const wordbytes &w, const unsigned char *q)
{
    uint32_t bits = 0;
    for (int j = 0; j < 32; j += L::width) {
        const unsigned char *r = q + j;
        typename L::vec b0 = L::load(r), b1 = L::load(r + 1);
        typename L::vec n1 = L::load(r + w.o1), n2 = L::load(r + w.o2);
        typename L::vec m = L::butnot(L::eq(b0, '\r'), L::eq(b1, '\n'));
        m = L::either(m, L::eq(b0, 26));
        m = L::either(m, L::both(L::eq(n1, w.c1), L::eq(n2, w.c2)));
        bits |= L::bits(m) << j;
    }
    return bits;
}

// The candidates for the rules' texts of the kinds among the L::width positions at q: bit j
// for q + j, each text tested by its first and last bytes.
template <class L>
[[gnu::always_inline]] inline uint32_t keyblock(const unsigned char *q, unsigned kinds)
{
    typename L::vec b0 = L::load(q), m = L::none();
    for (const spotkey &k : spotkeys) {
        if (!(k.kind & kinds)) continue;
        size_t last = k.text.size() - 1;
        m = L::either(m, L::both(L::eq(b0, (unsigned char)k.text[0]),
                                 L::eq(L::load(q + last), (unsigned char)k.text[last])));
    }
    return L::bits(m);
}

// The marks of the whole blocks of p[i..n) that start below lim, appended at out[count];
// gives the position after the last block marked. Two blocks a step, written out after both.
template <class L>
size_t markblocks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                  SpotMark *out, size_t &count)
{
    const wordbytes w = {sp.o1, sp.o2, sp.word[sp.o1], sp.word[sp.o2]};
    size_t reach = 32 + (w.o2 > 1 ? w.o2 : 1), k = count; // bytes one block reads
    for (; i + 32 + reach <= n && i + 32 < lim; i += 64) {
        uint32_t lo = markblock<L>(w, p + i), hi = markblock<L>(w, p + i + 32);
        out[k] = {(uint32_t)i, lo};
        k += lo != 0;
        out[k] = {(uint32_t)i + 32, hi};
        k += hi != 0;
    }
    for (; i + reach <= n && i < lim; i += 32) {
        uint32_t bits = markblock<L>(w, p + i);
        out[k] = {(uint32_t)i, bits};
        k += bits != 0;
    }
    count = k;
    return i;
}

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
            size_t b = (size_t)__builtin_ctzll(cr | 1ull << w);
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

#if QUILLON_WIDE
// The same at the width chosen at run time, for processors that have it (compiled on its own
// for them): AVX2 on x86-64, NEON on 32-bit ARM.
size_t widemarks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                 SpotMark *out, size_t &count);
size_t widesqueeze(const unsigned char *raw, size_t i, size_t n, unsigned char *out, size_t &k,
                   uint32_t *tat, bool &lone);
#endif
