// The searches at the width chosen at run time: this file alone is compiled for it (AVX2 on
// x86-64, NEON on 32-bit ARM).
#include "scan/bodies.h"

#if QUILLON_WIDE
#if defined(__AVX2__)
typedef avxlanes widelanes;
#else
typedef neonlanes widelanes;
#endif

size_t widemarks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                 SpotMark *out, size_t &count)
{
    return markblocks<widelanes>(sp, p, i, n, lim, out, count);
}

size_t widesqueeze(const unsigned char *raw, size_t i, size_t n, unsigned char *out, size_t &k,
                   uint32_t *tat, bool &lone)
{
    return squeezeblocks<widelanes>(raw, i, n, out, k, tat, lone);
}
#endif
