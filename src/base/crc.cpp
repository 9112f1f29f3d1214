/*
 * Builds the table at compile time, taking each byte value through eight shift steps.
 */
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
