#include "pos/slots.h"

#include "base/crc.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

static constexpr size_t size = slotsize;
static constexpr size_t seqlen = 30; // "sequence ", twenty digits and a line feed
static constexpr size_t crclen = 13; // "crc ", eight hex digits and a line feed
static constexpr size_t trailer = seqlen + crclen;

static uint32_t sumof(const char *p, size_t n)
{
    return crc32((const unsigned char *)p, n);
}

std::string makeslot(const std::string &text, uint64_t seq)
{
    if (text.size() + 1 + trailer > size) return "";
    std::string s = text;
    s.append(size - trailer - 1 - text.size(), ' ');
    s += '\n';
    char tail[seqlen + crclen + 1];
    std::snprintf(tail, sizeof tail, "sequence %020" PRIu64 "\n", seq);
    s += tail;
    std::snprintf(tail, sizeof tail, "crc %08" PRIX32 "\n", sumof(s.data(), s.size()));
    s += tail;
    return s;
}

std::string blankslot()
{
    return std::string(size - 1, ' ') + "\n";
}

// The number that the n digits at p give in base 10 or 16 (upper-case); false when one is
// no such digit.
static bool number(const char *p, size_t n, unsigned base, uint64_t &v)
{
    v = 0;
    for (size_t i = 0; i < n; i++) {
        char c = p[i];
        unsigned d = c >= '0' && c <= '9'   ? (unsigned)(c - '0')
                     : c >= 'A' && c <= 'F' ? (unsigned)(c - 'A' + 10)
                                            : base;
        if (d >= base || v > (UINT64_MAX - d) / base) return false;
        v = v * base + d;
    }
    return true;
}

bool readslot(const char *p, std::string &text, uint64_t &seq, std::string &why)
{
    const char *seqline = p + size - trailer, *crcline = p + size - crclen;
    uint64_t sum = 0;
    bool framed = p[size - trailer - 1] == '\n' && std::memcmp(seqline, "sequence ", 9) == 0 &&
                  number(seqline + 9, 20, 10, seq) && seqline[seqlen - 1] == '\n' &&
                  std::memcmp(crcline, "crc ", 4) == 0 && number(crcline + 4, 8, 16, sum) &&
                  crcline[crclen - 1] == '\n';
    if (!framed) {
        why = "no sequence number and checksum at its end";
        return false;
    }
    if (sum != sumof(p, size - crclen)) {
        why = "its checksum does not agree";
        return false;
    }
    // The text ends where the blanks and the line feed that pad it begin.
    size_t end = size - trailer - 1;
    while (end > 0 && p[end - 1] == ' ') end--;
    text.assign(p, end);
    return true;
}
