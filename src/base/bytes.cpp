/*
 * Packs and unpacks numbers byte by byte, so the machine's own byte order and alignment do not
 * matter, and keeps counted strings within their bounds.
 */
#include "base/bytes.h"

#include <cstring>

void put16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v & 0xFFFF));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t get16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t get32(const unsigned char *p)
{
    return static_cast<uint32_t>(get16(p)) | static_cast<uint32_t>(get16(p + 2)) << 16;
}

void putcstr(unsigned char *p, const char *s, size_t width)
{
    // The length is stored in one byte, so width must not pass 255.
    size_t n = s ? strnlen(s, width) : 0;
    p[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(p + 1, s, n);
    std::memset(p + 1 + n, ' ', width - n);
}

size_t getcstr(const unsigned char *p, size_t n, size_t off, const unsigned char **s)
{
    *s = p;
    if (off >= n) return 0;
    size_t len = p[off];
    const unsigned char *c = p + off + 1;
    // The length byte may claim more than is left: with n 10, off 6 and a length of 9, only 3
    // characters remain.
    if (len > n - off - 1) len = n - off - 1;
    const void *lf = std::memchr(c, '\n', len);
    if (lf) len = (size_t)((const unsigned char *)lf - c) + 1;
    const void *zero = std::memchr(c, 0, len);
    *s = c;
    return zero ? (size_t)((const unsigned char *)zero - c) : len;
}
