// Byte vectors of one width each for the searches over the log's raw bytes: a search is
// written once over a lanes struct and runs at every width the build and the processor
// have: SSE2 and AVX2 on x86-64, NEON on ARM. A build with QUILLON_SIMD=0 has the plain
// width only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if QUILLON_SIMD && defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QUILLON_SIMD && defined(__AVX2__)
#include <immintrin.h>
#endif
#if QUILLON_SIMD && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

// Internal linkage: the wide search is compiled in a file of its own with other code
// generation, and none of its copies may stand in for the others.
namespace
{
// Eight bytes in a 64-bit word: a byte of a result is 0x80 where it holds, 0 elsewhere.
struct plainlanes {
    typedef uint64_t vec;
    enum { width = 8 };
    static constexpr uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;
    [[gnu::always_inline]] static vec load(const unsigned char *p)
    {
        uint64_t x;
        std::memcpy(&x, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        x = __builtin_bswap64(x);
#endif
        return x;
    }
    [[gnu::always_inline]] static void store(unsigned char *p, vec x)
    {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        x = __builtin_bswap64(x);
#endif
        std::memcpy(p, &x, 8);
    }
    [[gnu::always_inline]] static vec none()
    {
        return 0;
    }
    [[gnu::always_inline]] static vec eq(vec x, unsigned char c)
    {
        uint64_t t = x ^ (ones * c);
        return ~(((t & low7) + low7) | t | low7);
    }
    [[gnu::always_inline]] static vec both(vec a, vec b)
    {
        return a & b;
    }
    [[gnu::always_inline]] static vec either(vec a, vec b)
    {
        return a | b;
    }
    [[gnu::always_inline]] static vec butnot(vec a, vec b)
    {
        return a & ~b;
    }
    // Bit j for byte j.
    [[gnu::always_inline]] static uint32_t bits(vec m)
    {
        return (uint32_t)((m >> 7) * 0x0102040810204080ull >> 56);
    }
};

#if QUILLON_SIMD && defined(__SSE2__)
struct sselanes {
    typedef __m128i vec;
    enum { width = 16 };
    [[gnu::always_inline]] static vec load(const unsigned char *p)
    {
        return _mm_loadu_si128((const __m128i *)p);
    }
    [[gnu::always_inline]] static void store(unsigned char *p, vec x)
    {
        _mm_storeu_si128((__m128i *)p, x);
    }
    [[gnu::always_inline]] static vec none() { return _mm_setzero_si128(); }
    [[gnu::always_inline]] static vec eq(vec x, unsigned char c)
    {
        return _mm_cmpeq_epi8(x, _mm_set1_epi8((char)c));
    }
    [[gnu::always_inline]] static vec both(vec a, vec b) { return _mm_and_si128(a, b); }
    [[gnu::always_inline]] static vec either(vec a, vec b) { return _mm_or_si128(a, b); }
    [[gnu::always_inline]] static vec butnot(vec a, vec b) { return _mm_andnot_si128(b, a); }
    [[gnu::always_inline]] static uint32_t bits(vec m) { return (uint32_t)_mm_movemask_epi8(m); }
};
#endif

#if QUILLON_SIMD && defined(__AVX2__)
struct avxlanes {
    typedef __m256i vec;
    enum { width = 32 };
    [[gnu::always_inline]] static vec load(const unsigned char *p)
    {
        return _mm256_loadu_si256((const __m256i *)p);
    }
    [[gnu::always_inline]] static void store(unsigned char *p, vec x)
    {
        _mm256_storeu_si256((__m256i *)p, x);
    }
    [[gnu::always_inline]] static vec none() { return _mm256_setzero_si256(); }
    [[gnu::always_inline]] static vec eq(vec x, unsigned char c)
    {
        return _mm256_cmpeq_epi8(x, _mm256_set1_epi8((char)c));
    }
    [[gnu::always_inline]] static vec both(vec a, vec b) { return _mm256_and_si256(a, b); }
    [[gnu::always_inline]] static vec either(vec a, vec b) { return _mm256_or_si256(a, b); }
    [[gnu::always_inline]] static vec butnot(vec a, vec b) { return _mm256_andnot_si256(b, a); }
    [[gnu::always_inline]] static uint32_t bits(vec m) { return (uint32_t)_mm256_movemask_epi8(m); }
};
#endif
#if QUILLON_SIMD && defined(__ARM_NEON)
// NEON, which every 64-bit ARM processor has and most 32-bit ones (chosen at run time there).
struct neonlanes {
    typedef uint8x16_t vec;
    enum { width = 16 };
    [[gnu::always_inline]] static vec load(const unsigned char *p) { return vld1q_u8(p); }
    [[gnu::always_inline]] static void store(unsigned char *p, vec x) { vst1q_u8(p, x); }
    [[gnu::always_inline]] static vec none() { return vdupq_n_u8(0); }
    [[gnu::always_inline]] static vec eq(vec x, unsigned char c)
    {
        return vceqq_u8(x, vdupq_n_u8(c));
    }
    [[gnu::always_inline]] static vec both(vec a, vec b) { return vandq_u8(a, b); }
    [[gnu::always_inline]] static vec either(vec a, vec b) { return vorrq_u8(a, b); }
    [[gnu::always_inline]] static vec butnot(vec a, vec b) { return vbicq_u8(a, b); }
    // Each byte's own bit kept, then the bytes of each half added up pairwise.
    [[gnu::always_inline]] static uint32_t bits(vec m)
    {
        static const uint8_t weight[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                           1, 2, 4, 8, 16, 32, 64, 128};
        uint8x16_t t = vandq_u8(m, vld1q_u8(weight));
        uint8x8_t s = vpadd_u8(vget_low_u8(t), vget_high_u8(t));
        s = vpadd_u8(s, s);
        s = vpadd_u8(s, s);
        return (uint32_t)vget_lane_u8(s, 0) | (uint32_t)vget_lane_u8(s, 1) << 8;
    }
};
#endif
} // namespace
