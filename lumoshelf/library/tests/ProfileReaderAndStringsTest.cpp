/*
 * Tests of the profile reader and the string table. The reader follows Windows profile-file rules.
 * Keys before any section are ignored, and section and key names match without case. The first
 * occurrence of a key wins, and a repeated section adds keys. A matching pair of quotes is
 * stripped, and a semicolon inside a value is kept. The string table gives built-in texts by
 * number and lets a per-language override file replace some of them. Unknown numbers fall back to
 * a generic message, and the language code comes from the locale environment.
 */
#include <gtest/gtest.h>

#include "library/ProfileReader.h"
#include "library/StringTable.h"
#include "testing/TempFolder.h"

namespace {

TEST(ProfileReader, FollowsTheWindowsProfileRules) {
    const CLXProfileReader reader(
        "Title=ignored before any section\r\n"
        "[LumoBook]\r\n"
        "  Title  =  \"Quoted Title\"  \r\n"
        "title=Second occurrence loses\r\n"
        "Author='Single'\r\n"
        "ISBN=\"only opening\r\n"
        "Comment=a ; not a comment\r\n"
        "Count= -12abc\r\n"
        "Empty=\r\n"
        "[lumobook]\r\n"
        "Later=from a repeated section\r\n");
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {{"TITLE", "Quoted Title"},
                 {"author", "Single"},
                 {"ISBN", "\"only opening"},
                 {"Comment", "a ; not a comment"},
                 {"Empty", ""},
                 {"Later", "from a repeated section"}};
    // ISBN keeps its lone opening quote, since only a matching pair is stripped; Title's blanks
    // outside its quotes are trimmed first.
    for (const Case& c : cases) {
        // LUMOBOOK finds keys from both [LumoBook] and the later [lumobook].
        auto value = reader.Find("LUMOBOOK", c.key);
        ASSERT_TRUE(value) << c.key;
        EXPECT_EQ(*value, c.expected) << c.key;
    }
    EXPECT_FALSE(reader.Find("LumoBook", "Missing"));
    EXPECT_FALSE(reader.Find("Other", "Title"));
    // GetString treats an empty value as missing and returns the default, while GetInt on the same
    // empty value gives 0, not its default.
    EXPECT_EQ(reader.GetString("LumoBook", "Empty", "[none]"), "[none]");
    // The size counts a terminating zero, as the Windows call does: 6 leaves five characters,
    // "Quote".
    EXPECT_EQ(reader.GetString("LumoBook", "Title", "", 6), "Quote");
    // The leading blank is skipped and digits are read up to the first non-digit, so " -12abc"
    // gives -12.
    EXPECT_EQ(reader.GetInt("LumoBook", "Count", 5), -12);
    EXPECT_EQ(reader.GetInt("LumoBook", "Empty", 5), 0);
    EXPECT_EQ(reader.GetInt("LumoBook", "Missing", -1), -1);
}

TEST(StringTable, BuiltInTextsOverridesAndFallbacks) {
    CLXStringTable& table = CLXStringTable::Instance();
    EXPECT_EQ(LXString(303), "Not Available");
    EXPECT_EQ(LXString(61455), "Error was encountered in adding the new title to the library.");
    EXPECT_EQ(LXString(61449), "The following title has been added to your library:\r\n");
    // A number with no text of its own gets the generic unknown-error message.
    EXPECT_EQ(MessageText(9999), "An unknown error has occurred.");
    // Texts whose placeholders sit in parentheses.
    const std::pair<unsigned, const char*> quoted[] = {
        {319, "Opening URL (%s) in default browser..."},
        {349, "Current Version (%s)\r\n"},
        {383, "Contacting server (%s).\r\nPlease wait ..."},
        {1032, "Got unexpected response from Orvane server, got (%s)"},
        {1039, "Error code (%d)"},
        {61492, "Title Size (K)"},
    };
    // Each text is compared whole, parentheses and line ends included.
    for (const auto& [id, text] : quoted) EXPECT_EQ(LXString(id), text) << id;

    lumotest::TempFolder folder;
    lumotest::WriteFile(folder / "strings_de.ini",
                        "[Strings]\n303=Nicht verf\xC3\xBC"
                        "gbar\n1003=Fehler\\nZeile 2\n");
    ASSERT_TRUE(table.LoadOverrides(folder.Path().string(), "de"));
    EXPECT_EQ(LXString(303), "Nicht verf\xC3\xBCgbar");
    // The unknown-number fallback reads text 1003, so overriding 1003 changes it; the escaped \n
    // in the file becomes a real line break.
    EXPECT_EQ(MessageText(9999), "Fehler\nZeile 2");
    // Numbers absent from the override file keep their built-in text.
    EXPECT_EQ(LXString(358), "<All>");
    // There is no French file in the folder, so loading fails.
    EXPECT_FALSE(table.LoadOverrides(folder.Path().string(), "fr"));
    // The table is a single process-wide instance, so overrides must be cleared or they would leak
    // into later tests.
    table.ClearOverrides();
    EXPECT_EQ(LXString(303), "Not Available");
}

TEST(StringTable, LanguageCodeComesFromTheLocaleEnvironment) {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // LC_ALL is consulted first, and only the part before the underscore is kept.
    EXPECT_EQ(CurrentLanguageCode(), "de");
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
    // With LC_ALL set to C and LC_MESSAGES and LANG unset, the code falls back to en.
    EXPECT_EQ(CurrentLanguageCode(), "en");
    ::unsetenv("LC_ALL");
}

}  // namespace
