/*
 * Tests m_fnLXGetXMLPath by writing each document to p.opf in the test folder and looking up the
 * title path. The cases cover matching by local name with declared and undeclared prefixes and
 * cutting the text to the buffer without splitting a UTF-8 character. They also cover failing on a
 * missing, blank, wrongly rooted, unfinished or empty document, refusing declarations and files
 * over the size limit, and keeping only the element's own text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lxxmlparser/LXXMLParser.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// Names are matched without regard to case, so the lowercase title element in
// CutsLongTextToTheBuffer matches too.
constexpr const char* kTitlePath = "package/metadata/dc-metadata/Title";

class LXXMLParserTest : public lumotest::TempFolderTest {
protected:
    int Lookup(const std::string& xml, char* buffer, int size) {
        // Each lookup overwrites the same file. The temporary stream closes at the end of the
        // statement, so the parser reads a complete file.
        std::ofstream(dir / "p.opf") << xml;
        CLXXMLParser parser;
        return parser.m_fnLXGetXMLPath((dir / "p.opf").c_str(), kTitlePath, buffer, size);
    }
};

TEST_F(LXXMLParserTest, FindsTheTitleByLocalNames) {
    char buffer[100] = {};
    // The newline and the spaces around the title are trimmed away.
    ASSERT_EQ(Lookup("<package xmlns:dc='urn:dc'><metadata><dc-metadata><dc:Title>\n  Moby Dick "
                     "</dc:Title></dc-metadata></metadata></package>",
                     buffer, sizeof buffer),
              0);
    EXPECT_STREQ(buffer, "Moby Dick");

    // Without a declared prefix the element's name stays "dc:Title", and only the part after the
    // last colon is compared.
    ASSERT_EQ(Lookup("<package><metadata><dc-metadata><dc:Title>Undeclared Prefix</dc:Title>"
                     "</dc-metadata></metadata></package>",
                     buffer, sizeof buffer),
              0);
    EXPECT_STREQ(buffer, "Undeclared Prefix");
}

TEST_F(LXXMLParserTest, CutsLongTextToTheBuffer) {
    char buffer[8];
    ASSERT_EQ(Lookup("<package><metadata><dc-metadata><title>Very long title</title>"
                     "</dc-metadata></metadata></package>",
                     buffer, sizeof buffer),
              0);
    // Eight bytes of buffer leave room for seven bytes of text and the terminator.
    EXPECT_STREQ(buffer, "Very lo");

    // With size 5 the cut would fall at byte 4, which is 0xA9, the second byte of the é. The
    // length then backs off to 3, giving "Caf".
    ASSERT_EQ(Lookup("<package><metadata><dc-metadata><title>Caf\xC3\xA9s</title>"
                     "</dc-metadata></metadata></package>",
                     buffer, 5),
              0);
    EXPECT_STREQ(buffer, "Caf");
}

TEST_F(LXXMLParserTest, FailsWithoutATitle) {
    // The cases cover no title element, a title of spaces that trims to nothing, a wrong root, a
    // document left unclosed and an empty file.
    const char* cases[] = {
        "<package><metadata><dc-metadata/></metadata></package>",
        "<package><metadata><dc-metadata><Title>  </Title></dc-metadata></metadata></package>",
        "<other><metadata><dc-metadata><Title>X</Title></dc-metadata></metadata></other>",
        "<package><metadata><dc-metadata><Title>X</Title>",
        "",
    };
    for (const char* xml : cases) {
        char buffer[100] = "untouched";
        // Only the return code is checked here; what the buffer holds after a failure is not.
        EXPECT_NE(Lookup(xml, buffer, sizeof buffer), 0) << xml;
    }
}

TEST_F(LXXMLParserTest, DoesNotExpandExternalEntities) {
    std::ofstream(dir / "secret") << "SECRET";
    char buffer[100] = {};
    // The DOCTYPE alone gets the file refused before it is parsed.
    const std::string xml = "<?xml version='1.0'?><!DOCTYPE package [<!ENTITY x SYSTEM 'file://" +
                            (dir / "secret").string() +
                            "'>]><package><metadata><dc-metadata><Title>A&x;</Title>"
                            "</dc-metadata></metadata></package>";
    // The return code is ignored: the test only checks that the entity file's content never
    // reaches the buffer.
    Lookup(xml, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer).find("SECRET"), std::string::npos);
}

TEST_F(LXXMLParserTest, RefusesDocumentsThatWouldGrowWhenRead) {
    // One 20 KB entity used 20,000 times would make 400 MB of title.
    std::string uses;
    for (int i = 0; i < 20000; ++i) uses += "&e;";
    // The cases are an entity expanded many times, a file larger than 1 MiB because of its
    // padding, and a bare DOCTYPE without any entity.
    const std::string declared = "<!DOCTYPE package [<!ENTITY e '" + std::string(20000, 'x') +
                                 "'>]><package><metadata><dc-metadata><Title>" + uses +
                                 "</Title></dc-metadata></metadata></package>";
    const std::string large = "<package><metadata><dc-metadata><Title>T</Title></dc-metadata>" +
                              std::string(1024 * 1024, ' ') + "</metadata></package>";
    const std::string plainDoctype =
        "<!DOCTYPE package><package><metadata><dc-metadata><Title>T</Title></dc-metadata>"
        "</metadata></package>";
    for (const std::string* xml : {&declared, &large, &plainDoctype}) {
        char buffer[100] = {};
        EXPECT_NE(Lookup(*xml, buffer, sizeof buffer), 0) << xml->substr(0, 40);
        // A refused file leaves the buffer as it was, still empty.
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(LXXMLParserTest, ReadsOnlyTheElementsOwnText) {
    char buffer[100] = {};
    ASSERT_EQ(Lookup("<package><metadata><dc-metadata><Title>Moby <i>Whale</i>Dick &amp; "
                     "<![CDATA[Co]]></Title></dc-metadata></metadata></package>",
                     buffer, sizeof buffer),
              0);
    // The text inside the i element is dropped, &amp; is decoded, and the CDATA section is kept,
    // which gives "Moby Dick & Co".
    EXPECT_STREQ(buffer, "Moby Dick & Co");
}

}  // namespace
