#include "library/LibraryFile.h"

#include <algorithm>
#include <cstring>

#include "library/Archive.h"
#include "library/Checksum.h"
#include "library/LibraryExtensions.h"
#include "library/Translation.h"

std::string StoreLibrary(std::vector<CLXCard>& cards, std::uint32_t fileVersion,
                         const CLXFilter& filter, const CLXCategoryList& categories) {
    CLXArchiveWriter archive;
    archive.Reserve(cards.size() * 256 + 1024);
    archive.WriteCount(cards.size());
    for (CLXCard& card : cards) card.Store(archive);
    archive.WriteU32(fileVersion);
    filter.Store(archive);
    StoreCategoryList(archive, categories);
    StoreLibraryExtensions(archive, categories);
    return archive.TakeBytes();
}

namespace {
// Ten texts of one length byte each and six 32-bit words.
constexpr std::uint64_t kSmallestCardRecord = 10 + 6 * 4;

constexpr std::string_view kSealMark = "LXSEAL01";
constexpr std::size_t kSealSize = 4 + 4 + kSealMark.size();
// A markup's checksum record: path length, path, size, time, CRC.
constexpr std::size_t kSmallestChecksumRecord = 2 + 8 + 8 + 4;

void WriteU64(CLXArchiveWriter& writer, std::uint64_t value) {
    writer.WriteU32(static_cast<std::uint32_t>(value));
    writer.WriteU32(static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t ReadU64(CLXArchiveReader& reader) {
    const std::uint64_t low = reader.ReadU32();
    return low | (static_cast<std::uint64_t>(reader.ReadU32()) << 32);
}

std::uint32_t Le32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The archive and the checksum records of a sealed file; the whole bytes of one without a seal.
// Throws CLXArchiveError when the seal does not match.
std::string_view Unseal(std::string_view bytes, LibraryContents& loaded) {
    if (bytes.size() < kSealSize || !bytes.ends_with(kSealMark)) return bytes;
    const std::string_view seal = bytes.substr(bytes.size() - kSealSize);
    const std::string_view sealed = bytes.substr(0, bytes.size() - kSealSize);
    if (lumo::Crc32c(sealed) != Le32(seal.substr(4)))
        throw CLXArchiveError(lumo::Tr("the library file is damaged: its checksum does not match"));
    const std::uint32_t checksumsLength = Le32(seal);
    if (checksumsLength > sealed.size())
        throw CLXArchiveError(lumo::Tr("the library file is damaged: its seal is out of place"));
    CLXArchiveReader checksums(sealed.substr(sealed.size() - checksumsLength));
    const std::uint32_t count = checksums.ReadU32();
    if (count > checksums.Remaining() / kSmallestChecksumRecord)
        throw CLXArchiveError(lumo::Tr("the library file is damaged: too many checksums"));
    for (std::uint32_t i = 0; i < count; ++i) {
        FileChecksum& file = loaded.markupChecksums.emplace_back();
        file.path = checksums.ReadRaw(checksums.ReadU16());
        file.size = ReadU64(checksums);
        file.modified = static_cast<std::int64_t>(ReadU64(checksums));
        file.crc = checksums.ReadU32();
    }
    loaded.sealed = true;
    return sealed.substr(0, sealed.size() - checksumsLength);
}

}  // namespace

std::string SealLibrary(std::string archive, const std::vector<FileChecksum>& markups) {
    CLXArchiveWriter checksums;
    checksums.WriteU32(static_cast<std::uint32_t>(markups.size()));
    for (const FileChecksum& file : markups) {
        const std::string_view path(file.path.data(),
                                    std::min<std::size_t>(file.path.size(), 0xFFFF));
        checksums.WriteU16(static_cast<std::uint16_t>(path.size()));
        checksums.WriteRaw(path);
        WriteU64(checksums, file.size);
        WriteU64(checksums, static_cast<std::uint64_t>(file.modified));
        checksums.WriteU32(file.crc);
    }
    archive += checksums.Bytes();
    CLXArchiveWriter seal;
    seal.WriteU32(static_cast<std::uint32_t>(checksums.Bytes().size()));
    seal.WriteU32(lumo::Crc32c(archive));
    seal.WriteRaw(kSealMark);
    return archive + seal.Bytes();
}

bool LoadLibrary(std::string_view bytes, LibraryContents& contents, std::string& error) {
    LibraryContents loaded;
    try {
        CLXArchiveReader archive(Unseal(bytes, loaded));
        const std::uint64_t count = archive.ReadCount();
        // Room for as many cards as the bytes can hold at the least, whatever the count says, and
        // for the titles that a session adds.
        const std::uint64_t room =
            std::min<std::uint64_t>(count, bytes.size() / kSmallestCardRecord);
        loaded.cards.reserve(static_cast<size_t>(room + room / 4 + 16));
        for (std::uint64_t n = count; n > 0; --n) loaded.cards.emplace_back().Load(archive);
        loaded.fileVersion = archive.ReadU32();
        loaded.filter.Load(archive);
        LoadCategoryList(archive, loaded.categories);
        // Blocks that a later version writes after the category tree lie inside the seal, which
        // vouches for them; in a file without a seal, more bytes are a damaged seal.
        if (!archive.AtEnd() && !loaded.sealed)
            throw CLXArchiveError(
                lumo::Tr("the library file is damaged: it goes on after its end"));
        LoadLibraryExtensions(archive, loaded.categories);
    } catch (const CLXArchiveError& failure) {
        error = failure.what();
        return false;
    }
    std::erase_if(loaded.cards, [](const CLXCard& card) { return card.type == CARD_READER_ONLY; });
    loaded.fileCrc = lumo::Crc32c(bytes);
    loaded.fileSize = bytes.size();
    contents = std::move(loaded);
    return true;
}
