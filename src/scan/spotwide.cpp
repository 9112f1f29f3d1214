// The candidate marks at the width of AVX2: this file alone is compiled for it.
#include "scan/spotblocks.h"

#if QUILLON_AVX2
size_t widemarks(const Spotter &sp, const unsigned char *p, size_t i, size_t n, size_t lim,
                 SpotMark *out, size_t &count)
{
    return markblocks<avxlanes>(sp, p, i, n, lim, out, count);
}
#endif
