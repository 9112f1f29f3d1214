#include "base/crc.h"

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

constexpr std::array<uint32_t, 256> cr3tab = makecr3tab();

// Eight bytes at a time (slicing by eight): table k gives what a byte does to the CRC when
// k more bytes follow it.
static constexpr std::array<std::array<uint32_t, 256>, 8> makeslices()
{
    std::array<std::array<uint32_t, 256>, 8> s{};
    s[0] = makecr3tab();
    for (int k = 1; k < 8; k++)
        for (int i = 0; i < 256; i++) s[k][i] = (s[k - 1][i] >> 8) ^ s[0][s[k - 1][i] & 0xFF];
    return s;
}

static constexpr std::array<std::array<uint32_t, 256>, 8> slices = makeslices();

uint32_t crc32(const unsigned char *p, size_t n)
{
    uint32_t v = 0xFFFFFFFF;
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t lo =
            (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        lo ^= v;
        v = slices[7][lo & 0xFF] ^ slices[6][lo >> 8 & 0xFF] ^ slices[5][lo >> 16 & 0xFF] ^
            slices[4][lo >> 24] ^ slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^
            slices[0][p[7]];
    }
    for (; n > 0; p++, n--) v = (v >> 8) ^ cr3tab[(v ^ *p) & 0xFF];
    return ~v;
}
