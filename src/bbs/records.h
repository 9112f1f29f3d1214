// The records of the host BBS as bytes: the message header and index entry, packed date
// and time, and the checksum of a To name. No file I/O here.
#pragma once

#include "base/bytes.h"

#include <cstddef>
#include <cstdint>

enum { hdrsize = 186, idxsize = 8 };
// Where the fields of a header and of an index entry start.
enum {
    hdr_prevrep = 0,
    hdr_nextrep = 2,
    hdr_startpos = 4,
    hdr_mlength = 8,
    hdr_dzone = 12,
    hdr_dnet = 14,
    hdr_dnode = 16,
    hdr_dpoint = 18,
    hdr_ozone = 20,
    hdr_onet = 22,
    hdr_onode = 24,
    hdr_opoint = 26,
    hdr_cost = 28,
    hdr_msgattr = 30,
    hdr_netattr = 31,
    hdr_extattr = 32,
    hdr_posttime = 33,
    hdr_recvtime = 37,
    hdr_whoto = 41,
    hdr_whofrom = 77,
    hdr_subject = 113,
    idx_crc = 0,
    idx_area = 4,
    idx_number = 6,
};
// Widths of the header's CountedStrings: the To and From names and the subject.
enum { namewidth = 35, subjwidth = 72 };

// One message's header; the three texts are zero-terminated and cut to their widths.
struct MessageHeader {
    uint16_t prevrep, nextrep;
    uint32_t startpos, mlength; // the text record in MSGT<nnn>.BBS, its zero byte included
    uint16_t dzone, dnet, dnode, dpoint;
    uint16_t ozone, onet, onode, opoint;
    uint16_t cost;
    uint8_t msgattr, netattr, extattr; // msgattr: attr_public or attr_private
    uint32_t posttimedate, recvtimedate;
    const char *whoto, *whofrom, *subject;
};

// The attribute bits of a posted message.
enum { attr_public = 64, attr_private = 72 }; // 72: 64 + 8

void putheader(unsigned char out[hdrsize], const MessageHeader &h);

struct FastIndexEntry {
    uint32_t crcvalue; // namecrc of the To name
    int16_t cvrt;      // the area number
    uint16_t msgnumber;
};

void putindex(unsigned char out[idxsize], const FastIndexEntry &e);

// The index checksum of a To name: CRC-32 of the name upper-cased (a-z only), started at
// 0xFFFFFFFF and not inverted at the end.
uint32_t namecrc(const char *name);

// The MS-DOS packed date (high word) and time (low word); 0 for a year outside
// 1980-2107. The parts are added unmasked, so one beyond its range carries into the next.
uint32_t dat2long(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                  uint16_t sec);
