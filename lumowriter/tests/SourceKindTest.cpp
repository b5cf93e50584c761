// Only documents become editions: what a source is comes from its bytes.
#include "lumowriter/SourceKind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BookZip.h"
#include "EditionBytes.h"
#include "lumowriter/MakeLumoEBook.h"
#include "testing/TempFolderTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using lumowriter::SourceKind;

// Each case pairs a source's bytes and declared content type with the kind expected. Several cases
// show that the bytes decide over the name and the declared type. "a.html", declared text/html but
// holding PDF bytes, is still refused as a PDF. Zip bytes count as an EPUB only with a mimetype or
// META-INF/container.xml entry. A known type with an unknown charset is refused.
TEST(SourceKindTest, TheBytesTellWhatASourceIs) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string contentType;
        SourceKind::Kind kind;
        // A fragment the refusal's reason must contain; it stays empty, and unchecked, for every
        // kind that is accepted.
        const char* said;  // in the refusal
    };
    // Literals that hold zero bytes carry the s suffix so that their length runs past the first
    // zero instead of stopping there.
    const Case cases[] = {
        {"a.pdf", "%PDF-1.7\n%\xE2\xE3", "", SourceKind::Refused, "a PDF document"},
        {"a.html", "%PDF-1.7\n", "text/html", SourceKind::Refused, "a PDF document"},
        {"a.docx", ZipBytes({{"[Content_Types].xml", "x"}, {"word/document.xml", "x"}}), "",
         SourceKind::Refused, "a Word document"},
        {"a.zip", ZipBytes({{"readme.txt", "x"}}), "", SourceKind::Refused, "a ZIP archive"},
        {"a.png", "\x89PNG\r\n\x1A\n"s + std::string(20, '\0'), "", SourceKind::Refused,
         "a PNG image"},
        {"a",
         "\x7F"
         "ELF\x02\x01\x01"s +
             std::string(9, '\0'),
         "", SourceKind::Refused, "a program"},
        {"a.exe", "MZ\x90\0\x03\0\0\0"s, "", SourceKind::Refused, "a Windows program"},
        {"a.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, "", SourceKind::Refused, "Office"},
        {"data.bin",
         "abc\0\x01\x02\x03"
         "def"s,
         "", SourceKind::Refused, "binary"},
        {"a.fb2", "<?xml version=\"1.0\"?><FictionBook><body/></FictionBook>", "",
         SourceKind::Refused, "FictionBook"},
        {"page", "data", "application/pdf", SourceKind::Refused, "application/pdf"},
        {"a.txt", "plain words", "", SourceKind::Text, ""},
        {"notes", "Caf\xE9 au lait", "", SourceKind::Text, ""},  // Windows-1252
        {"u16.txt", "\xFF\xFEh\0i\0"s, "", SourceKind::Text, ""},
        {"page", "<!DOCTYPE html><p>x", "", SourceKind::Html, ""},
        {"page", "<p>x</p>", "text/html; charset=utf-8", SourceKind::Html, ""},
        {"page.xhtml", "<?xml version=\"1.0\"?><html/>", "", SourceKind::Xhtml, ""},
        {"x", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"/>", "",
         SourceKind::Xhtml, ""},
        {"a.epub", ZipBytes({{"mimetype", "application/epub+zip", true}}), "", SourceKind::Epub,
         ""},
        {"download", ZipBytes({{"META-INF/container.xml", "x"}}), "", SourceKind::Epub, ""},
        {"a.txt", "text", "text/plain; charset=klingon-8", SourceKind::Refused, "not known"},
    };
    for (const Case& c : cases) {
        // The content type joins the name in the trace because names repeat: three cases are
        // called "page".
        SCOPED_TRACE(c.name + (" " + c.contentType));
        // An empty content type stands for none declared, so only the bytes and the name are left
        // to go by.
        const SourceKind kind = lumowriter::TellSourceKind(c.bytes, c.contentType, c.name);
        // Streaming the reason shows why a source got the wrong kind, not only that it did.
        EXPECT_EQ(kind.kind, c.kind) << kind.reason;
        // Every refusal must say what the source was and also point to EPUB, the only input that
        // becomes an edition.
        if (c.kind == SourceKind::Refused) {
            EXPECT_NE(kind.reason.find(c.said), std::string::npos) << kind.reason;
            EXPECT_NE(kind.reason.find("EPUB books can be made into editions"), std::string::npos);
        }
    }
}

// A decode succeeds only when the bytes are valid in the named encoding. Its text comes out in
// UTF-8 with any byte order mark dropped. For example, windows-1252 "caf\xE9" becomes
// "caf\xC3\xA9", while the same bytes are invalid as UTF-8. A zero byte inside the text also makes
// it invalid.
TEST(SourceKindTest, TextIsDecodedOnlyWhenValidInItsEncoding) {
    struct Case {
        std::string bytes, encoding, text;
        bool valid;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBFhello", "utf-8", "hello", true},
        {"caf\xC3\xA9", "utf-8", "caf\xC3\xA9", true},
        {"caf\xE9", "utf-8", "", false},
        {"\xC0\xAF", "utf-8", "", false},  // an overlong '/'
        {"caf\xE9", "windows-1252", "caf\xC3\xA9", true},
        {"\x93quoted\x94", "windows-1252", "\xE2\x80\x9Cquoted\xE2\x80\x9D", true},
        {"\xFF\xFEh\0i\0"s, "utf-16le", "hi", true},
        {"nul\0inside"s, "utf-8", "", false},
    };
    for (const Case& c : cases) {
        std::string text, problem;
        // The bytes are streamed so that a failure shows which case it came from.
        EXPECT_EQ(lumowriter::DecodeText(c.bytes, c.encoding, text, problem), c.valid) << c.bytes;
        if (c.valid) {
            EXPECT_EQ(text, c.text);
        } else {
            // On failure the text is not checked, but a reason must always be given.
            EXPECT_FALSE(problem.empty());
        }
    }
}

// Its dir is the folder each case writes its source into and builds its edition in.
class SourceBuildTest : public lumotest::TempFolderTest {};

// Before, a PDF or a zip went through as text and came out as an edition of noise, reported as
// added.
TEST_F(SourceBuildTest, OnlyDocumentsBecomeEditions) {
    struct Case {
        const char* name;
        std::string bytes;
        // The status MakeLumoEBook must return for this source.
        int result;
    };
    const Case cases[] = {
        {"paper.pdf", "%PDF-1.4\n1 0 obj\n", LUMOEBOOK_NOT_A_DOCUMENT},
        {"photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, LUMOEBOOK_NOT_A_DOCUMENT},
        {"archive.zip", ZipBytes({{"a.txt", "x"}}), LUMOEBOOK_NOT_A_DOCUMENT},
        {"binary.txt", "\x01\x02\x03\0\0\0"s, LUMOEBOOK_NOT_A_DOCUMENT},
        {"latin1.txt", "Caf\xE9", LUMOEBOOK_OK},
        {"page", "<html><head><title>T</title></head><body><p>Hi</p></body></html>", LUMOEBOOK_OK},
    };
    // A null pointer ends the list of extensions, as in a C array.
    const char* const extensions[] = {".htm", nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written in binary so that zero and high bytes reach it unchanged. The
        // temporary stream closes at the end of the statement, so the file is complete before the
        // build reads it.
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        const std::string source = "file://" + (dir / c.name).string();
        EXPECT_EQ(MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, "x.lx", "", "", "", "id",
                                dir.c_str(), "", extensions, "", 0, 0, nullptr, nullptr, nullptr,
                                nullptr),
                  c.result);
        // An edition file exists exactly when the build succeeds, so a refused source leaves
        // nothing behind.
        EXPECT_EQ(fs::exists(dir / "x.lx"), c.result == LUMOEBOOK_OK);
        if (c.result != LUMOEBOOK_OK) {
            EXPECT_NE(std::string(LumoEBookLastOutcome()->reason).find("can be made into"),
                      std::string::npos);
        }
        // Removing the output lets the next case's existence check start from nothing.
        fs::remove(dir / "x.lx");
    }
}

// A page nested thousands of elements deep was cut short where the parser gave up, and what came
// after was lost without a word; now it is refused with its reason.
TEST_F(SourceBuildTest, DeeplyNestedPagesAreRefusedNotWalked) {
    std::string page = "<html><body>";
    // Two hundred thousand divs are opened and never closed, with the text "deep" after them, so a
    // parser that stops early would lose that text.
    for (int i = 0; i < 200000; ++i) page += "<div>";
    std::ofstream(dir / "deep.html", std::ios::binary) << page << "deep";
    const std::string source = "file://" + (dir / "deep.html").string();
    const char* const extensions[] = {".htm", nullptr};
    // Such a page is expected to be refused as unreadable, not turned into a shortened edition.
    EXPECT_EQ(
        MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, "x.lx", "", "", "", "id",
                      dir.c_str(), "", extensions, "", 0, 0, nullptr, nullptr, nullptr, nullptr),
        LUMOEBOOK_UNREADABLE);
    // The reason must name the nesting, so the user learns why the page was refused.
    EXPECT_NE(std::string(LumoEBookLastOutcome()->reason).find("nested"), std::string::npos);
}

}  // namespace
