/*
 * Lays out message headers and index entries as the fixed byte records of the BBS, and computes
 * the name checksum and packed time for them. Nothing is kept between calls: the caller fills a
 * struct and supplies the output buffer.
 */
#include "bbs/records.h"

#include "base/crc.h"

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
    // A length byte precedes each text's width, so the fields meet exactly: 41 + 36 = 77, 77 + 36
    // = 113, and 113 + 73 = 186, the record's size.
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

uint32_t dat2long(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                  uint16_t sec)
{
    if (year < 1980 || year > 2107) return 0;
    // 15 March 2024, 14:30:20 gives date 15 + 96 + 22528 = 22639 and time 10 + 960 + 28672 =
    // 29642; an odd second is lost.
    uint32_t date = day + month * 32u + (year - 1980u) * 512u;
    uint32_t time = sec / 2u + min * 32u + hour * 2048u;
    return date * 65536u + time;
}
