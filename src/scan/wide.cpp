// The searches at the width of AVX2: this file alone is compiled for it.
#include "scan/bodies.h"

#if QUILLON_AVX2
size_t widemarks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                 SpotMark *out, size_t &count)
{
    return markblocks<avxlanes>(sp, p, i, n, lim, out, count);
}

size_t widesqueeze(const unsigned char *raw, size_t i, size_t n, unsigned char *out, size_t &k,
                   uint32_t *tat, bool &lone)
{
    return squeezeblocks<avxlanes>(raw, i, n, out, k, tat, lone);
}
#endif
