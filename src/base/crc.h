// The CRC-32 table that the index checksum of a To name and the log's checksums share.
#pragma once

#include <array>
#include <cstdint>

// The CRC-32 table of the reflected polynomial 0xEDB88320.
extern const std::array<uint32_t, 256> cr3tab;
