// The catalogue in the user's language, the texts that fall back to English, and catalogues and
// string files that are damaged or hostile. Each test sets the locale environment it needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/CatalogueFile.h"
#include "library/FileUtil.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "lumo_locale.h"
#include "testing/TempFolder.h"

namespace {

using lumo::CatalogueProblem;
using lumo::Fill;
using lumo::Tr;
using lumo::TrN;

// Clears LC_ALL and LC_MESSAGES and sets LANG to C so that LANGUAGE alone picks German, then
// starts translations again so the changed environment is read.
void SpeakGerman() {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C", 1);
    ::setenv("LANGUAGE", "de", 1);
    lumo::StartTranslations();
}

std::string GermanCatalogue() {
    // Reads the built German catalogue with a limit of 1 << 24 bytes; a missing file fails the
    // test but still returns an empty string, so the caller goes on.
    auto bytes = lumo::ReadWholeFile(
        std::string(LUMO_BUILD_LOCALE_FOLDER) + "/de/LC_MESSAGES/lumoshelf.mo", 1u << 24);
    EXPECT_TRUE(bytes) << "the German catalogue is not built";
    return bytes.value_or("");
}

// Writes word little-endian, byte i taking bits 8i to 8i + 7; 0x950412de becomes de 12 04 95. The
// string must already hold at least at + 4 bytes.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<unsigned>(i)] = static_cast<char>(word >> 8 * i);
}

// Reads back the little-endian word that PutWord writes; each byte goes through unsigned char so a
// byte such as 0xFF is not sign-extended into the higher bits.
std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= std::uint32_t{static_cast<unsigned char>(bytes[at + static_cast<unsigned>(i)])}
                << 8 * i;
    return word;
}

// A small catalogue as msgfmt lays it out: the header, the tables of originals and translations,
// a hash table of hashSize slots naming entry i + 1 in slot i, then the texts.
std::string Catalogue(const std::vector<std::pair<std::string, std::string>>& entries,
                      std::uint32_t hashSize = 7) {
    // The 28-byte header holds the magic at 0, the revision at 4 (left 0), the count at 8, the
    // table offsets at 12 and 16 and the hash size and offset at 20 and 24. Each table entry is 8
    // bytes, length then offset, so for two entries the originals start at 28, the translations at
    // 44 and the hash table at 60.
    const auto count = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    const std::uint32_t hash = translations + 8 * count;
    // The buffer first covers the header, both tables and the hash table; texts are appended after
    // it, so each text's offset is the buffer size when it is added.
    std::string bytes(hash + 4 * hashSize, '\0');
    PutWord(bytes, 0, 0x950412de);
    PutWord(bytes, 8, count);
    PutWord(bytes, 12, originals);
    PutWord(bytes, 16, translations);
    PutWord(bytes, 20, hashSize);
    PutWord(bytes, 24, hash);
    // A slot holding 0 is empty, and only the first hashSize entries get a slot, so with hashSize
    // equal to the count no slot stays empty.
    for (std::uint32_t i = 0; i < count && i < hashSize; ++i) PutWord(bytes, hash + 4 * i, i + 1);
    // Records the text's length without its NUL and its offset at the current end, then appends
    // the text and the NUL that ends it.
    auto addText = [&](std::uint32_t table, std::uint32_t index, const std::string& text) {
        PutWord(bytes, table + 8 * index, static_cast<std::uint32_t>(text.size()));
        PutWord(bytes, table + 8 * index + 4, static_cast<std::uint32_t>(bytes.size()));
        bytes += text;
        bytes += '\0';
    };
    // Originals and translations are appended in turn, so each original lies directly before its
    // translation.
    for (std::uint32_t i = 0; i < count; ++i) {
        addText(originals, i, entries[i].first);
        addText(translations, i, entries[i].second);
    }
    return bytes;
}

std::string WithHeader(const std::string& header, const std::string& original = "Yes",
                       const std::string& translation = "Ja") {
    // The empty original holds the catalogue header, where gettext looks for it; the second entry
    // is the only real translation.
    return Catalogue({{"", header}, {original, translation}});
}

constexpr char kSoundHeader[] =
    "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n != 1);\n";

// Reverses the bytes of the seven header words only, so the header reads as big-endian while the
// tables and hash table stay little-endian.
std::string Swapped(std::string bytes) {
    for (std::size_t at = 0; at + 4 <= 28; at += 4) {
        const std::uint32_t word = WordAt(bytes, at);
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<unsigned>(i)] = static_cast<char>(word >> (24 - 8 * i));
    }
    return bytes;
}

TEST(CatalogueFile, SoundCataloguesPass) {
    EXPECT_EQ(CatalogueProblem(GermanCatalogue()), std::nullopt);
    EXPECT_EQ(CatalogueProblem(WithHeader(kSoundHeader)), std::nullopt);
    EXPECT_EQ(CatalogueProblem(Catalogue({})), std::nullopt);
    // A hash size of 0, a catalogue with no hash table, is accepted.
    EXPECT_EQ(CatalogueProblem(Catalogue({{"a", "b"}}, 0)), std::nullopt);
    EXPECT_EQ(CatalogueProblem(WithHeader("Plural-Forms: nplurals=3; plural=(n%10==1 && "
                                          "n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
                                          "n%100>=20) ? 1 : 2);\n")),
              std::nullopt);
    // A plural translation keeps its forms apart with NUL, so the length 19 must be given or the
    // string would end after the first form.
    EXPECT_EQ(CatalogueProblem(
                  WithHeader(kSoundHeader, "%1 file", std::string("%1 Datei\0%1 Dateien", 19))),
              std::nullopt);
    // An entry with a context, as the window's tr() disambiguations make them.
    EXPECT_EQ(CatalogueProblem(WithHeader(kSoundHeader, "decimal separator\4.", ",")),
              std::nullopt);
}

TEST(CatalogueFile, DamagedOrHostileCataloguesAreRefused) {
    const std::string sound = WithHeader(kSoundHeader);
    const std::string german = GermanCatalogue();
    // Copies the sound catalogue and overwrites one 4-byte word, so each such case differs from a
    // passing file in one field.
    auto patched = [&](std::size_t at, std::uint32_t word) {
        std::string bytes = sound;
        PutWord(bytes, at, word);
        return bytes;
    };
    // Three entries in three slots fill every slot, leaving no empty one.
    std::string fullHash = Catalogue({{"a", "b"}, {"c", "d"}, {"e", "f"}}, 3);
    // Overwriting the last byte, the NUL after the final translation, leaves that text
    // unterminated.
    std::string noEnd = sound;
    noEnd.back() = 'x';
    // The patched offsets follow the two-entry layout of sound: 28 + 8 is the length and 28 + 8 +
    // 4 the offset of the second original, and 28 + 32 = 60 is the first hash slot, where 9 names
    // an entry past the two present. 29 puts the translations' table off a 4-byte boundary, and 2u
    // << 16 sets the revision's upper half to 2.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"too short", sound.substr(0, 27)},
        {"not a catalogue", std::string(64, 'x')},
        {"a newer format", patched(4, 2u << 16)},
        {"cut in half", german.substr(0, german.size() / 2)},
        {"byte-swapped header of a little-endian file", Swapped(sound)},
        {"more texts than the file holds", patched(8, 0x10000000)},
        {"originals' table outside the file", patched(12, 0xFFFFFFF0)},
        {"translations' table not aligned", patched(16, 29)},
        {"a text beyond the end", patched(28 + 8 + 4, 0xFFFFFF00)},
        {"a text too long for the file", patched(28 + 8, 0x7FFFFFFF)},
        {"a text without its NUL", noEnd},
        {"hash table outside the file", patched(24, 0xFFFFFFF0)},
        {"hash table names a missing text", patched(28 + 32, 9)},
        {"hash table without an empty slot", fullHash},
        {"an escape sequence for the terminal", WithHeader(kSoundHeader, "Yes", "\x1b[2J")},
        {"a C1 control", WithHeader(kSoundHeader, "Yes", "J\xC2\x9B")},
        {"a context separator in a translation", WithHeader(kSoundHeader, "Yes", "a\4Ja")},
        {"an escape sequence in a context", WithHeader(kSoundHeader, "\x1b[2J\4Yes", "Ja")},
        {"not UTF-8", WithHeader(kSoundHeader, "Yes", "J\xFF")},
        {"an overlong UTF-8 form", WithHeader(kSoundHeader, "Yes", "\xC0\xAF")},
        {"another character set", WithHeader("Content-Type: text/plain; charset=ISO-8859-1\n")},
        {"a remainder by zero", WithHeader("Plural-Forms: nplurals=2; plural=n%0;\n")},
        {"a remainder by a variable", WithHeader("Plural-Forms: nplurals=2; plural=n%(n-n);\n")},
        {"a division", WithHeader("Plural-Forms: nplurals=2; plural=n/(n-n);\n")},
        {"a division before the plural forms' line, where gettext finds it first",
         WithHeader("Language-Team: plural=n/(n-n);\nPlural-Forms: nplurals=2; plural=n!=1;\n")},
        {"a huge number of plural forms",
         WithHeader("Plural-Forms: nplurals=4294967298; plural=n!=1;\n")},
        {"deep nesting", WithHeader("Plural-Forms: nplurals=2; plural=" + std::string(40, '(') +
                                    "n" + std::string(40, ')') + ";\n")},
        {"unbalanced", WithHeader("Plural-Forms: nplurals=2; plural=(n;\n")},
        {"no plural forms", WithHeader("Plural-Forms: nplurals=0; plural=0;\n")},
        {"too many plural forms", WithHeader("Plural-Forms: nplurals=99; plural=n;\n")},
        {"a long rule",
         WithHeader("Plural-Forms: nplurals=2; plural=" + std::string(300, 'n') + ";\n")},
        {"too large", std::string(lumo::kMostCatalogueBytes + 1, '\0')},
    };
    // Any problem reported counts as a refusal; the case name labels a failure.
    for (const Case& c : cases) EXPECT_NE(CatalogueProblem(c.bytes), std::nullopt) << c.what;
}

TEST(CatalogueFile, ReadableTextHasNoTerminalCommands) {
    // Tab, CR and LF count as readable text, while the bell, escape, DEL, C1 controls, surrogates,
    // cut sequences and sequences beyond the Unicode range do not.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"Plain\ttext\r\nwith lines", true},
        {"Nicht verf\xC3\xBCgbar \xE2\x80\x9E\xE2\x80\x9C \xF0\x9F\x93\x96", true},
        {"bell\a", false},
        {"escape\x1b]0;title\a", false},
        {"delete\x7F", false},
        {"C1 \xC2\x9B", false},
        {"surrogate \xED\xA0\x80", false},
        {"cut \xE2\x80", false},
        {"beyond \xF4\x90\x80\x80", false},
    };
    for (const auto& [text, readable] : cases)
        EXPECT_EQ(lumo::IsReadableText(text), readable) << text;
    // The embedded NUL needs the explicit length 10; built from the C string alone the text would
    // end after nul.
    EXPECT_FALSE(lumo::IsReadableText(std::string("nul\0inside", 10)));
}

TEST(Translation, FillPutsNumberedValuesInTheirPlaces) {
    // Each %n takes the n-th value, counted from 1, in whatever order the placeholders appear.
    EXPECT_EQ(Fill("%2 of %1", {"a", "b"}), "b of a");
    EXPECT_EQ(Fill("%1 and %1", {"x"}), "x and x");
    // A value is never read again for placeholders.
    EXPECT_EQ(Fill("%1 %2", {"%2", "b"}), "%2 b");
    // %0, a % without digits and numbers past the values given are left as they are.
    EXPECT_EQ(Fill("%3 stays, 100% too, %0 and %", {"a"}), "%3 stays, 100% too, %0 and %");
    // All the digits form one number, so %10 is the tenth value and not the first followed by 0.
    EXPECT_EQ(Fill("%10!", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}), "ten!");
    // The trailing % has no digit after it, so %4% gives 50%.
    EXPECT_EQ(Fill("%4%", {"a", "b", "c", "50"}), "50%");
}

TEST(Translation, TextsComeInTheUsersLanguageAndFallBackToEnglish) {
    SpeakGerman();
    // A text that no catalogue holds comes back as the English original.
    EXPECT_STREQ(Tr("Port Absent"), "Schnittstelle fehlt");
    EXPECT_STREQ(Tr("A text that no catalogue holds"), "A text that no catalogue holds");
    // As the expectations show, 0 takes the plural form in German, like 2; only 1 takes the
    // singular.
    const auto files = [](unsigned long count) {
        return std::string(
            TrN("%1 of %2 file was not added", "%1 of %2 files were not added", count));
    };
    EXPECT_EQ(files(1), "%1 von %2 Datei wurde nicht hinzugefügt");
    EXPECT_EQ(files(0), "%1 von %2 Dateien wurden nicht hinzugefügt");
    EXPECT_EQ(files(2), "%1 von %2 Dateien wurden nicht hinzugefügt");
    // Without a translation TrN picks the English singular for 1 and the English plural for any
    // other count.
    EXPECT_EQ(TrN("no such singular", "no such plural", 1), std::string("no such singular"));
    EXPECT_EQ(TrN("no such singular", "no such plural", 3), std::string("no such plural"));

    ::setenv("LANGUAGE", "fr", 1);
    // Starting again with French, for which there is no catalogue, gives the English text.
    lumo::StartTranslations();
    EXPECT_STREQ(Tr("Port Absent"), "Port Absent") << "no catalogue in French";
}

TEST(Translation, StringTableTakesTheCatalogueAndAnIniFileWins) {
    SpeakGerman();
    CLXStringTable& table = CLXStringTable::Instance();
    // Numbered strings come from the catalogue; the second argument is the count that chooses the
    // plural form, 1 the singular and 5 the plural.
    EXPECT_EQ(LXString(303), "Nicht verfügbar");
    EXPECT_EQ(LXString(61561, 1),
              "%d von %d Dokument wurde zu einer Ausgabe gemacht und der Bibliothek hinzugefügt.");
    EXPECT_EQ(LXString(61561, 5),
              "%d von %d Dokumenten wurden zu Ausgaben gemacht und der "
              "Bibliothek hinzugefügt.");
    // 305 is expected to stay in English even under German.
    EXPECT_EQ(LXString(305), "[none]") << "the stored owner of self-published titles";

    lumotest::TempFolder folder;
    // The override file replaces 303; 358 holds an escape sequence and 359 bytes that are not
    // UTF-8, so those two lines are passed over and the catalogue texts stay.
    lumotest::WriteFile(folder / "strings_de.ini",
                        "[Strings]\n303=Gibt es nicht\n358=\x1b[31mrot\n359=kaputt \xFF\n");
    // CurrentLanguageCode() must give de here for strings_de.ini to be the file read.
    ASSERT_TRUE(table.LoadOverrides(folder.Path().string(), CurrentLanguageCode()));
    EXPECT_EQ(LXString(303), "Gibt es nicht");
    EXPECT_EQ(LXString(358), "<Alle>") << "an escape sequence is no text";
    EXPECT_EQ(LXString(359), "<Ohne Kategorie>") << "nor are bytes that are not UTF-8";

    lumotest::WriteFile(folder / "strings_de.ini",
                        "[Strings]\n303=" + std::string((4u << 20) + 1, 'x') + "\n");
    // A file just over 4 MiB is refused as a whole.
    EXPECT_FALSE(table.LoadOverrides(folder.Path().string(), "de")) << "larger than any table";
    // ClearOverrides drops the override loaded earlier, so 303 comes from the catalogue again and
    // later tests do not see it.
    table.ClearOverrides();
    EXPECT_EQ(LXString(303), "Nicht verfügbar");
}

TEST(Translation, LanguagesThatAreNoLocaleNamesAreDropped) {
    ::setenv("LANGUAGE", "../../../../tmp/evil:de/../x:de", 1);
    ::setenv("LANG", "C", 1);
    lumo::StartTranslations();
    ASSERT_NE(std::getenv("LANGUAGE"), nullptr);
    EXPECT_STREQ(std::getenv("LANGUAGE"), "de");
    EXPECT_STREQ(Tr("Port Absent"), "Schnittstelle fehlt");

    ::unsetenv("LANGUAGE");
    // The language keeps its country and modifier but loses the encoding; C, POSIX, an empty value
    // and path-like values all give en.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de_DE"},
        {"de_AT.UTF-8@euro", "de_AT@euro"},
        {"C.UTF-8", "en"},
        {"POSIX", "en"},
        {"../../etc", "en"},
        {"de/../../x", "en"},
        {"", "en"},
    };
    for (const auto& [locale, language] : cases) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_EQ(lumo::MessagesLanguage(), language) << locale;
    }
    ::unsetenv("LC_ALL");
}

}  // namespace
