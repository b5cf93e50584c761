#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/LXCard.h"
#include "library/LXCategory.h"
#include "library/LXFilter.h"

// What the library knew of a file when it last wrote the library file, so that the next open can
// tell whether failing hardware changed the file's bytes since: a change by any program moves the
// file's modification time, a flipped bit or a zeroed block on the disk does not.
struct FileChecksum {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::uint32_t crc = 0;      // CRC-32C of the bytes
    bool operator==(const FileChecksum&) const = default;
};

// Everything the library file holds.
struct LibraryContents {
    std::vector<CLXCard> cards;
    std::uint32_t fileVersion = 1;
    CLXFilter filter;
    CLXCategoryList categories;
    std::vector<FileChecksum> markupChecksums;  // from a sealed file
    bool sealed = false;                        // written with the seal, which matched
    std::uint32_t fileCrc = 0;                  // CRC-32C of the whole file read
    std::size_t fileSize = 0;
};

// The library file's archive: the cards, fileVersion, the filter, the category tree and the
// blocks after it that older versions never read (LibraryExtensions.h), which belong inside the
// seal. Storing empties the "Not Available" genres of the cards.
std::string StoreLibrary(std::vector<CLXCard>& cards, std::uint32_t fileVersion,
                         const CLXFilter& filter, const CLXCategoryList& categories);
inline std::string StoreLibrary(LibraryContents& contents) {
    return StoreLibrary(contents.cards, contents.fileVersion, contents.filter, contents.categories);
}

// The library file as this version writes it: the archive, which is all that any version reads,
// then what older versions never read, as they stop at the end of the category tree: the
// checksums of the markup files, and a 16-byte seal (the length of those checksums, the CRC-32C
// of everything before the seal, and the mark "LXSEAL01"), by which a damaged file is told. A
// block added after the category tree belongs in archive, so that the seal covers it; nothing
// may follow the seal.
std::string SealLibrary(std::string archive, const std::vector<FileChecksum>& markups);

// Reads the library file's bytes; false with a reason for a cut or damaged file: an archive that
// ends early or holds what no writer writes, or a seal whose checksum does not match. A file
// without a seal (from an older version) is read as its archive alone; in a sealed file, bytes
// between the category tree and the checksums are a later version's and are passed over.
// Reader-only cards are dropped.
bool LoadLibrary(std::string_view bytes, LibraryContents& contents, std::string& error);
