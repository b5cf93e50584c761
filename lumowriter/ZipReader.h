#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumowriter {

// What a zip may ask of us before it is refused: a book that needs more is damaged or hostile.
struct ZipLimits {
    std::size_t mostEntries = 10000;
    std::uint64_t mostEntryBytes = 32u << 20;
    std::uint64_t mostTotalBytes = 256u << 20;  // everything read from one zip
    // Uncompressed to compressed; text compresses about five times, a bomb a thousand times.
    std::uint64_t mostRatio = 100;
    // Entries smaller than this are not held to the ratio: a page of blanks may compress well.
    std::uint64_t ratioFrom = 1u << 20;
};

// The number of entries a zip's end record says it holds, read before the zip is opened, so that
// a directory of a million entries is never loaded; nothing when there is no end record.
std::optional<std::uint64_t> ZipEntryCount(std::string_view bytes);

// A zip archive held in memory, read with libzip. Opening checks every entry's name (none may be
// absolute or climb out with "..") and the entry count; each read checks the sizes and the ratio,
// on the bytes as they come, not on what the archive claims.
class ZipReader {
public:
    explicit ZipReader(std::string_view bytes, ZipLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Empty when the archive is open; else why it is not, as a sentence.
    const std::string& Problem() const { return problem_; }
    bool Has(const std::string& name) const { return entries_.count(name) != 0; }
    // The first entry's name, as the archive lists it.
    const std::string& FirstName() const { return firstName_; }
    // The entry's bytes; nothing with Problem() naming the reason when it cannot be read or is
    // larger than the limits allow. A failed read leaves the reader failed.
    std::optional<std::string> Read(const std::string& name);
    std::size_t Count() const { return entries_.size(); }
    // Each entry's name, in archive order of names.
    const std::map<std::string, std::uint64_t>& Entries() const { return entries_; }

private:
    struct Archive;
    std::unique_ptr<Archive> archive_;
    ZipLimits limits_;
    std::map<std::string, std::uint64_t> entries_;  // name to index
    std::string firstName_;
    std::string problem_;
    std::uint64_t totalRead_ = 0;
};

}  // namespace lumowriter
