/*
 * Turns message headers, index entries, names and dates into the little-endian bytes and numbers
 * of the host's files, and reads numbers and counted strings back. putheader and putindex set each
 * field at its own offset through put16, put32 and putcstr, so neither the machine's byte order
 * nor struct padding reaches the disk. The only shared data is the constant table cr3tab, which
 * serves namecrc here and logsum in the position code.
 */
#include "msgbase/records.h"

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

// The length takes one byte, so width must not exceed 255. With width 35, "Bob" becomes the byte
// 3, the three letters and 32 blanks.
void putcstr(unsigned char *p, const char *s, size_t width)
{
    size_t n = s ? strnlen(s, width) : 0;
    p[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(p + 1, s, n);
    std::memset(p + 1 + n, ' ', width - n);
}

size_t getcstr(const unsigned char *p, size_t n, size_t off, const unsigned char **s)
{
    *s = p;
    // Also keeps the unsigned n - off - 1 below from wrapping round.
    if (off >= n) return 0;
    size_t len = p[off];
    const unsigned char *c = p + off + 1;
    // A length byte of 10 with only 5 bytes left from off gives 4 characters.
    if (len > n - off - 1) len = n - off - 1;
    const void *lf = std::memchr(c, '\n', len);
    // The line feed itself is counted in, and the zero byte is then sought only up to it.
    if (lf) len = (size_t)((const unsigned char *)lf - c) + 1;
    const void *zero = std::memchr(c, 0, len);
    *s = c;
    return zero ? (size_t)((const unsigned char *)zero - c) : len;
}

// The fields leave no gap, so out needs no clearing first: the subject starts at 113 and its 73
// bytes end at 186.
void putheader(unsigned char out[hdrsize], const MessageHeader &h)
{
    put16(out + hdr_prevrep, h.prevrep);
    put16(out + hdr_nextrep, h.nextrep);
    put32(out + hdr_startpos, h.startpos);
    put32(out + hdr_mlength, h.mlength);
    put16(out + hdr_dzone, h.dzone);
    put16(out + hdr_dnet, h.dnet);
    put16(out + hdr_dnode, h.dnode);
    put16(out + hdr_dpoint, h.dpoint);
    put16(out + hdr_ozone, h.ozone);
    put16(out + hdr_onet, h.onet);
    put16(out + hdr_onode, h.onode);
    put16(out + hdr_opoint, h.opoint);
    put16(out + hdr_cost, h.cost);
    out[hdr_msgattr] = h.msgattr;
    out[hdr_netattr] = h.netattr;
    out[hdr_extattr] = h.extattr;
    put32(out + hdr_posttime, h.posttimedate);
    put32(out + hdr_recvtime, h.recvtimedate);
    putcstr(out + hdr_whoto, h.whoto, namewidth);
    putcstr(out + hdr_whofrom, h.whofrom, namewidth);
    putcstr(out + hdr_subject, h.subject, subjwidth);
}

void putindex(unsigned char out[idxsize], const FastIndexEntry &e)
{
    put32(out + idx_crc, e.crcvalue);
    put16(out + idx_area, static_cast<uint16_t>(e.cvrt));
    put16(out + idx_number, e.msgnumber);
}

static constexpr std::array<uint32_t, 256> makecr3tab()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

// Computed at compile time, so it is ready before any static initializer runs.
constexpr std::array<uint32_t, 256> cr3tab = makecr3tab();

uint32_t namecrc(const char *name)
{
    uint32_t v = 0xFFFFFFFFu;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
        unsigned char b = *p;
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        v = (v >> 8) ^ cr3tab[(v ^ b) & 0xFF];
    }
    return v;
}

// Seconds are halved, so 20 and 21 pack alike. For 2024-03-05 14:30:20 the date is 5 + 96 + 22528
// = 22629 and the time 10 + 960 + 28672 = 29642.
uint32_t dat2long(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                  uint16_t sec)
{
    if (year < 1980 || year > 2107) return 0;
    uint32_t date = day + month * 32u + (year - 1980u) * 512u;
    uint32_t time = sec / 2u + min * 32u + hour * 2048u;
    return date * 65536u + time;
}
