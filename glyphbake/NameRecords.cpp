/*
 * Looks up a font name record by ID through FreeType's sfnt name table. It takes the first record
 * that is either a Microsoft Unicode or symbol record in one of six English language IDs, or an
 * Apple Unicode platform record with language 0. The record's 16-bit big-endian text is narrowed
 * to its low bytes, within both a fixed read cap and the caller's destination size.
 */
#include "glyphbake/NameRecords.h"

#include <algorithm>
#include <array>

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

namespace glyphbake {
namespace {

// Bytes beyond this many in a record are never read, so at most 256 characters come from one
// record.
constexpr unsigned kLongestRecordUsed = 512;
constexpr std::array<FT_UShort, 6> kEnglishLanguages = {0x0409, 0x0809, 0x0C09,
                                                        0x1009, 0x1409, 0x1809};

bool IsUsableRecord(const FT_SfntName& record) {
    if (record.platform_id == TT_PLATFORM_MICROSOFT) {
        const bool unicodeOrSymbol =
            record.encoding_id == TT_MS_ID_UNICODE_CS || record.encoding_id == TT_MS_ID_SYMBOL_CS;
        return unicodeOrSymbol &&
               std::ranges::find(kEnglishLanguages, record.language_id) != kEnglishLanguages.end();
    }
    return record.platform_id == TT_PLATFORM_APPLE_UNICODE && record.language_id == 0;
}

// The loop takes the byte at each odd offset, which is the low byte of each big-endian 16-bit
// character. It stops once the offset reaches either the capped length or destinationSize, so a
// size of 10 reads offsets 1, 3, 5, 7 and 9 and yields five characters.
std::string LowBytesOf(const FT_SfntName& record, int destinationSize) {
    const unsigned length = std::min<unsigned>(record.string_len, kLongestRecordUsed);
    std::string text;
    for (unsigned offset = 1; offset < length && offset < static_cast<unsigned>(destinationSize);
         offset += 2) {
        text.push_back(static_cast<char>(record.string[offset]));
    }
    return text;
}

}  // namespace

std::optional<std::string> FindFontName(FT_Face face, unsigned nameId, int destinationSize) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName record;
        // A record that FreeType cannot return is skipped, and the search moves on to the next
        // index.
        if (FT_Get_Sfnt_Name(face, i, &record) != 0) continue;
        if (record.name_id == nameId && IsUsableRecord(record)) {
            // A negative destination size is clamped to 0, which yields an empty name rather than
            // none.
            return LowBytesOf(record, std::max(destinationSize, 0));
        }
    }
    return std::nullopt;
}

}  // namespace glyphbake
