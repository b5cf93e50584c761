#pragma once

#include <cstdint>
#include <string_view>

namespace lumo {

// CRC-32C (Castagnoli) of bytes, continuing from crc: the checksum by which damaged files are
// told. It finds every burst of up to 32 flipped bits and misses other damage once in 2^32;
// processors with SSE 4.2 compute it in hardware, gigabytes a second.
std::uint32_t Crc32c(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace lumo
