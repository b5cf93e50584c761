/*
 * Builds the code-to-glyph table from the font's character maps. FindCharacterMaps picks the maps.
 * BuildGlyphTable then fills every code through the Unicode map and fixes the written range from
 * those lookups. Only after that does it overwrite the codes listed in the two substitute tables,
 * so substitutes never widen the range.
 */
#include "glyphbake/GlyphTable.h"

#include <utility>

#include FT_TRUETYPE_IDS_H

namespace glyphbake {
namespace {

// Code -> Unicode code point whose glyph it shows.
constexpr std::pair<int, FT_ULong> kUnicodeSubstitutes[] = {
    {130, 44}, {138, 95}, {152, 126}, {154, 95}};

// Code -> Roman character code whose glyph it shows.
constexpr std::pair<int, FT_ULong> kRomanSubstitutes[] = {
    {131, 196}, {132, 211}, {133, 201}, {134, 160}, {135, 224}, {136, 246}, {137, 228},
    {139, 220}, {140, 206}, {145, 212}, {146, 213}, {147, 210}, {148, 211}, {149, 165},
    {150, 208}, {151, 209}, {153, 170}, {155, 221}, {156, 207}, {159, 217}};

int32_t GlyphOf(FT_Face face, FT_ULong code) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // FreeType gives 0 for a code the selected map lacks, and 0 is kept here to mean no glyph.
    return index >= 1 ? static_cast<int32_t>(index) : 0;
}

}  // namespace

CharacterMaps FindCharacterMaps(FT_Face face) {
    CharacterMaps maps;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        // A later matching map replaces an earlier one, so the last map of each kind wins.
        if (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UNICODE_CS) {
            maps.unicode = map;
        } else if (map->platform_id == TT_PLATFORM_MACINTOSH &&
                   map->encoding_id == TT_MAC_ID_ROMAN) {
            maps.roman = map;
        }
    }
    return maps;
}

GlyphTable BuildGlyphTable(FT_Face face, const CharacterMaps& maps) {
    GlyphTable table;
    // FT_Get_Char_Index looks codes up in the face's selected map, so the Unicode map must be
    // selected before the loop.
    FT_Set_Charmap(face, maps.unicode);
    for (int code = 0; code < kCodeCount; ++code) {
        table.entries[code] = GlyphOf(face, code);
    }
    // A glyph at code 0 never opens the range.
    for (int code = 1; code < kCodeCount; ++code) {
        // When no code from 1 upward has a glyph, firstChar stays 0.
        if (table.entries[code] != 0) {
            table.firstChar = code;
            break;
        }
    }
    // This scan includes code 0, so lastChar stays 0 only when code 0 alone has a glyph or nothing
    // has one.
    for (int code = kCodeCount - 1; code >= 0; --code) {
        if (table.entries[code] != 0) {
            table.lastChar = code;
            break;
        }
    }

    // Substitutes replace whatever the Unicode lookup found for these codes, even a real glyph. A
    // substitute that does not map leaves 0.
    for (const auto& [code, unicode] : kUnicodeSubstitutes) {
        table.entries[code] = GlyphOf(face, unicode);
    }
    // When the Roman map cannot be selected, those codes keep their glyphs from the Unicode map.
    if (maps.roman != nullptr && FT_Set_Charmap(face, maps.roman) == 0) {
        for (const auto& [code, roman] : kRomanSubstitutes) {
            table.entries[code] = GlyphOf(face, roman);
        }
        FT_Set_Charmap(face, maps.unicode);
    }
    return table;
}

}  // namespace glyphbake
