#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumowriter {

// Reader software comes as a package (first word 0xDEC00CB0) of parts, each a system image: a
// 77-byte header with its first word 0xA000C0DE and a type code at byte 66, then its bytes.
// Only the parts reach the reader, so the version a package installs travels in a part of its
// own, "VERSION", whose bytes after the header are the version text.
constexpr std::uint32_t kReaderSoftwareMagic = 0xDEC00CB0;
constexpr std::uint32_t kSystemImageMagic = 0xA000C0DE;
constexpr std::size_t kSystemImageHeaderSize = 77;
constexpr std::size_t kSystemImageTypeAt = 66;
inline constexpr const char* kVersionPartName = "VERSION";

struct SoftwarePart {
    std::string name;  // at most 31 bytes
    std::string image;
};

// bytes as a system image of that type code; bytes that already are one stay as they are.
std::string SystemImage(std::string_view bytes, std::uint8_t typeCode);
// The VERSION part's image for a version text.
std::string VersionImage(const std::string& version);
// The version text of a VERSION part's image; nothing when the bytes are not one.
std::optional<std::string> VersionOfImage(std::string_view image);

// Lays out a package of the parts and a VERSION part. False, with a reason, when a part's name is
// unusable or the version text is empty or holds a line break.
bool PackReaderSoftware(const std::vector<SoftwarePart>& parts, const std::string& version,
                        std::string& package, std::string& error);
// The version of a package, from its VERSION part; nothing when it is no package or has none.
std::optional<std::string> ReaderSoftwareVersion(std::string_view package);

}  // namespace lumowriter
