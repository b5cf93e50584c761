/*
 * Tests the status file and the title list that the simulated reader builds from its Flash and
 * settings, and the rejection of cut or damaged editions. Tokens and StatusValues split the status
 * file as the library does, so each line's first token is its key and the remaining tokens are its
 * values. Lone spaces between fields are kept as tokens of their own. The title list is checked
 * through TitleListReader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "TitleListReader.h"
#include "lumosim/EditionInfo.h"
#include "lumosim/Flash.h"
#include "lumosim/ReaderSettings.h"
#include "lumosim/StatusFile.h"
#include "lumosim/TitleList.h"
#include "testing/TempFolder.h"
#include "testing/TestFiles.h"

namespace lumosim {
namespace {

using lumotest::Bytes;
using lumotest::MakeEdition;

// A status line cut as the library's status reader cuts it: at '=', '"', CR and LF, a run of
// them being one cut.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line) {
        // An empty token is never pushed, so a run of separators is one cut; e.g. SETTZONE="-5" CR
        // LF gives {"SETTZONE", "-5"}.
        if (c == '=' || c == '"' || c == '\r' || c == '\n') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    // The last token has no separator after it.
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

std::map<std::string, std::vector<std::string>> StatusValues(const std::vector<uint8_t>& file) {
    std::map<std::string, std::vector<std::string>> values;
    std::string text = lumotest::Text(file);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // On the last line without a newline, end is npos, and the huge length given to substr
        // still takes only the rest of the text.
        auto tokens = Tokens(text.substr(start, end - start));
        // A key that appears twice keeps the values of its later line.
        if (!tokens.empty()) values[tokens[0]] = {tokens.begin() + 1, tokens.end()};
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return values;
}

TEST(StatusFileTest, ReportsTheSettingsInTheKeywordFormat) {
    lumotest::TempFolder folder;
    Flash flash(folder.Path(), 5000);
    // 5000 bytes of flash less this 1000-byte file gives the FLASHFREE of 4000 checked below.
    lumotest::WriteFile(folder.Path() / "a.lx", std::vector<uint8_t>(1000));
    ReaderSettings settings;
    settings.identifier = "RDR-42";
    settings.dateFormat = 2;
    settings.dateSeparator = '-';
    settings.timeZone = -5;
    settings.largeFont = {"16pt DejaVu Sans Mono", 16, 'U', "LARGE.LXF"};

    auto values = StatusValues(BuildStatusFile(settings, flash));
    using V = std::vector<std::string>;
    EXPECT_EQ(values["DEVICEID"], V{"RDR-42"});
    EXPECT_EQ(values["VERSION"], V{"001.024-RM-024-R"});
    EXPECT_EQ(values["FLASHFREE"], V{"4000"});
    // Only '=', '"', CR and LF cut, so the space between the format and the separator comes back
    // as its own token.
    EXPECT_EQ(values["SETDATEFORM"], (V{"2", " ", "-"}));
    EXPECT_EQ(values["SETTZONE"], V{"-5"});
    // The library skips the first word of a font's name and keeps the rest as its face.
    EXPECT_EQ(values["SETLARGE"], (V{"16pt DejaVu Sans Mono", " ", "16", " ", "U"}));
    // SETSMALL is not set in this test, so these values come from ReaderSettings' defaults.
    EXPECT_EQ(values["SETSMALL"], (V{"10pt Lumo Serif", " ", "10", " ", "S"}));
    // Only the presence of these keywords is checked, not their values.
    for (const char* keyword :
         {"EXTERNAL_VERSION", "LANGUAGE", "LASTERR", "SETAUTO", "SETTIMEFORM", "SYNC"}) {
        EXPECT_TRUE(values.count(keyword)) << keyword;
    }
}

TEST(TitleListTest, ListsEditionsWithTheirMarkupFlags) {
    lumotest::TempFolder folder;
    Flash flash(folder.Path(), 1 << 20);
    const auto novel = MakeEdition(
        "Title=A \"quoted\" novel\r\nAuthor=Ann Author\r\nISBN=123\r\nurl=ebook:novel\r\n"
        "username=ann\r\npub_name=Press\r\n");
    lumotest::WriteFile(folder.Path() / "novel.lx", novel);
    // The upper-case .LA still counts as the novel's LA markup, so the markup files' extensions
    // are matched without regard to case.
    lumotest::WriteFile(folder.Path() / "novel.LA", Bytes("annotations"));
    lumotest::WriteFile(folder.Path() / "novel.ln", Bytes("notes"));
    lumotest::WriteFile(folder.Path() / "paper.lx",
                        MakeEdition("Title=Daily\nPERIODICAL_ID=P1\nPERIODICAL_NAME=The Daily\n"));
    // Neither broken.lx, which holds no edition, nor LARGE.LXF, which is not an .lx file, is
    // listed, leaving a TITLECOUNT of 2.
    lumotest::WriteFile(folder.Path() / "broken.lx", Bytes("not an edition"));
    lumotest::WriteFile(folder.Path() / "LARGE.LXF", lumotest::MakeFontHeader("12pt X", 12));

    const test::TitleListReader list(BuildTitleList(flash));
    EXPECT_EQ(list.Value("Version"), "1.0");
    ASSERT_EQ(list.Value("TITLECOUNT"), "2");
    EXPECT_EQ(list.Field(0, "filename"), "novel.lx");
    EXPECT_EQ(list.Field(0, "size"), std::to_string(novel.size()));
    // The list's fields are enclosed in double quotes, so double quotes inside a title come out as
    // single quotes.
    EXPECT_EQ(list.Field(0, "title"), "A 'quoted' novel");
    EXPECT_EQ(list.Field(0, "author"), "Ann Author");
    EXPECT_EQ(list.Field(0, "publisher"), "Press");
    EXPECT_EQ(list.Field(0, "url"), "ebook:novel");
    EXPECT_EQ(list.Field(0, "username"), "ann");
    EXPECT_EQ(list.Field(0, "LA"), "yes");
    EXPECT_EQ(list.Field(0, "LH"), "no");
    EXPECT_EQ(list.Field(0, "LN"), "yes");
    EXPECT_EQ(list.Field(0, "PERIODICAL_ID"), "");
    EXPECT_EQ(list.Field(1, "filename"), "paper.lx");
    EXPECT_EQ(list.Field(1, "url"), "");
    EXPECT_EQ(list.Field(1, "PERIODICAL_ID"), "P1");
    EXPECT_EQ(list.Field(1, "PERIODICAL_NAME"), "The Daily");
    EXPECT_EQ(list.Field(1, "LA"), "no");
}

TEST(EditionInfoTest, CutOrDamagedEditionsAreRejected) {
    const auto edition = MakeEdition("Title=Whole\r\n");
    ASSERT_TRUE(ReadEditionInfo(edition));
    // Every prefix shorter than the whole edition, the empty one included, must be rejected.
    for (std::size_t size = 0; size < edition.size(); ++size) {
        const auto cut = std::span(edition).first(size);
        EXPECT_FALSE(ReadEditionInfo(cut)) << size;
    }
    // Offsets and counts that point past the end.
    for (std::size_t field : {24u, 296u, 296u + 4 + 44 + 32, 296u + 4 + 44 + 36}) {
        // Each case starts from an intact copy, so only one field is damaged at a time.
        auto damaged = edition;
        damaged[field + 3] = 0x7F;
        EXPECT_FALSE(ReadEditionInfo(damaged)) << field;
    }
}

TEST(TitleListTest, AnEmptyFlashGivesACountOfZero) {
    lumotest::TempFolder folder;
    Flash flash(folder.Path(), 1000);
    // An empty flash still gives a Version line and a count of 0.
    const test::TitleListReader list(BuildTitleList(flash));
    EXPECT_EQ(list.Value("TITLECOUNT"), "0");
    EXPECT_EQ(list.Value("Version"), "1.0");
}

}  // namespace
}  // namespace lumosim
