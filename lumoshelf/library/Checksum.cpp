/*
 * Computes CRC-32C with the bit-reflected Castagnoli polynomial: a byte at a time from a table
 * made at compile time, or, on x86-64 processors with SSE 4.2, eight bytes at a time through the
 * crc32 instruction. Both paths give the same value.
 */
#include "library/Checksum.h"

#include <array>
#include <cstring>

namespace lumo {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78;  // reversed Castagnoli

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kPolynomial : 0);
        table[n] = crc;
    }
    return table;
}

std::uint32_t ByTable(std::string_view bytes, std::uint32_t crc) {
    static constexpr auto kTable = MakeTable();
    for (const unsigned char byte : bytes) crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t ByProcessor(std::string_view bytes,
                                                            std::uint32_t crc) {
    std::uint64_t wide = crc;
    while (bytes.size() >= 8) {
        std::uint64_t word;
        // memcpy allows unaligned reads; on little-endian x86 the word's byte order is the order
        // the reflected CRC consumes.
        std::memcpy(&word, bytes.data(), 8);
        wide = __builtin_ia32_crc32di(wide, word);
        bytes.remove_prefix(8);
    }
    crc = static_cast<std::uint32_t>(wide);
    for (const unsigned char byte : bytes) crc = __builtin_ia32_crc32qi(crc, byte);
    return crc;
}
#endif

}  // namespace

std::uint32_t Crc32c(std::string_view bytes, std::uint32_t crc) {
    // The register is inverted on entry and exit, so a finished checksum passed back as crc
    // continues it: Crc32c(b, Crc32c(a)) equals Crc32c of a followed by b.
    crc = ~crc;
#if defined(__x86_64__)
    static const bool kHardware = __builtin_cpu_supports("sse4.2");
    crc = kHardware ? ByProcessor(bytes, crc) : ByTable(bytes, crc);
#else
    crc = ByTable(bytes, crc);
#endif
    return ~crc;
}

}  // namespace lumo
