// Text made to fit the reader's fonts, which hold Windows-1252.
#include "lumowriter/ReaderCharacters.h"

#include <gtest/gtest.h>

#include "lumowriter/Isbn.h"
#include "lumowriter/ZipReader.h"

namespace {

TEST(ReaderCharactersTest, WhatTheFontsDoNotHoldIsWrittenInLettersTheyDo) {
    struct Case {
        std::string text;
        std::string fitted;
        std::size_t changed;
        lumowriter::TextKind kind = lumowriter::TextKind::Plain;
    };
    const Case cases[] = {
        {"plain ASCII", "plain ASCII", 0},
        {"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 \xC5\x93",
         "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 \xC5\x93", 0},
        {"e\xCC\x81", "\xC3\xA9", 0},   // one letter once composed
        {"\xEF\xAC\x81ne", "fine", 1},  // the fi ligature
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Privet", 6},  // Cyrillic
        {"\xE2\x80\x90", "-", 1},                                           // a hyphen
        {"\xF0\x9F\x98\x80", "[grinning face]", 1},                         // nothing maps it
        {"dust.\xE2\x86\xA9\xEF\xB8\x8E", "dust.<-", 2},                    // a footnote's way back
        {"a \xE2\x89\xA4 b", "a &lt;= b", 1, lumowriter::TextKind::Html},
        {"a \xEF\xBC\x9C b", "a &lt; b", 1, lumowriter::TextKind::Html},  // a full-width '<'
        {"a \xEF\xBC\x9C b", "a < b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t changed = 0;
        EXPECT_EQ(lumowriter::FitReaderCharacters(c.text, changed, c.kind), c.fitted);
        EXPECT_EQ(changed, c.changed);
    }
    std::size_t changed = 0;
    const std::string chinese =
        lumowriter::FitReaderCharacters("\xE4\xB8\xAD\xE6\x96\x87", changed);
    EXPECT_EQ(changed, 2u);
    EXPECT_FALSE(chinese.empty());
    for (const char c : chinese) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << chinese;
}

TEST(ReaderCharactersTest, IsbnsNeedTheirCheckDigit) {
    struct Case {
        const char* text;
        const char* isbn;
    };
    const Case cases[] = {
        {"978-0-306-40615-7", "9780306406157"},
        {"9780306406158", ""},
        {"0-306-40615-2", "0306406152"},
        {"0 8044 2957 X", "080442957X"},
        {"080442957x", "080442957X"},
        {"0306406153", ""},
        {"X306406152", ""},
        {"abc", ""},
        {"97803064061570", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lumowriter::ValidIsbn(c.text), c.isbn) << c.text;
}

// A zip's end record claiming a million entries is refused before libzip reads its directory.
TEST(ReaderCharactersTest, AZipIsCountedBeforeItIsOpened) {
    std::string end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    end[10] = end[12] = static_cast<char>(0x40);
    end[11] = end[13] = static_cast<char>(0x42);  // 0x4240 = 16960 entries
    EXPECT_EQ(lumowriter::ZipEntryCount(end), 0x4240u);
    const lumowriter::ZipReader reader(end);
    EXPECT_NE(reader.Problem().find("16960 files"), std::string::npos) << reader.Problem();
    EXPECT_FALSE(lumowriter::ZipEntryCount("PK no end record").has_value());
}

}  // namespace
