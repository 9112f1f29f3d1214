// The CRC-32 that the index checksum of a To name, the log's checksums and BASE.pos share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The CRC-32 table of the reflected polynomial 0xEDB88320.
extern const std::array<uint32_t, 256> cr3tab;

// The CRC-32 of n bytes (the checksum of zip and zlib).
uint32_t crc32(const unsigned char *p, size_t n);
