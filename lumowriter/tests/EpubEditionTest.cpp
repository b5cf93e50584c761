// EPUB books into editions: what a good book becomes, and how each kind of bad book is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "BookZip.h"
#include "EditionBytes.h"
#include "library/LXCard.h"
#include "lumowriter/MakeLumoEBook.h"
#include "testing/TempFolderTest.h"

namespace {

namespace fs = std::filesystem;

// The extension list ends with nullptr.
const char* const kPageExtensions[] = {".htm", nullptr};

class EpubEditionTest : public lumotest::TempFolderTest {
protected:
    // Editions go into dir/out, which must exist before MakeLumoEBook writes there.
    void SetUp() override { fs::create_directories(dir / "out"); }

    std::string Put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return "file://" + (dir / name).string();
    }
    // Only the source, options, title and author vary. The output name book.lx, the identifier
    // guid-BOOK and the out folder are fixed, and Output() and the ebook:guid-BOOK checks rely on
    // them.
    int Make(const std::string& source, unsigned options = 0, const char* title = "",
             const char* author = "") {
        return MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, "book.lx", author, title,
                             "lumoshelf 1.0", "guid-BOOK", (dir / "out").c_str(), "",
                             kPageExtensions, "", options, 0, nullptr, nullptr, nullptr, nullptr);
    }
    std::string Output() const { return (dir / "out/book.lx").string(); }
    // The reason from the last build's outcome.
    static std::string Reason() { return LumoEBookLastOutcome()->reason; }
};

// Reads a whole book from the LUMOWRITER_BOOKS folder, as binary.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LUMOWRITER_BOOKS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(EpubEditionTest, PandocBooksOfBothVersionsBecomeEditionsWithTheirMetadataAndLinks) {
    // Both versions of the fixture are held to the same expectations.
    for (const char* book : {"epub3.epub", "epub2.epub"}) {
        SCOPED_TRACE(book);
        // Reason() is streamed on failure so a refused build shows why.
        ASSERT_EQ(Make(Put(book, Fixture(book))), LUMOEBOOK_OK) << Reason();
        CLXCard card;
        ASSERT_EQ(card.ReadFromEdition(Output()), 0);
        EXPECT_EQ(card.title, "The Wasteland Road");
        EXPECT_EQ(card.author, "Ann Author & Bob Writer");
        EXPECT_EQ(card.isbn, "9780306406157");
        EXPECT_EQ(card.pubName, "Harbour Press");
        EXPECT_EQ(card.genre, "Adventure");
        // The URL is built from the identifier Make passes.
        EXPECT_EQ(card.url, "ebook:guid-BOOK");

        const auto entries = EditionEntries(Output());
        // Info lines end in \r\n.
        EXPECT_TRUE(Holds(entries.at("info"), "language=en-GB\r\n"));
        EXPECT_TRUE(Holds(entries.at("info"), "date=2021-03-04\r\n"));
        // The contents page first, nested as the book's table of contents is.
        const std::string& contents = entries.at("contents.html");
        EXPECT_TRUE(Holds(contents,
                          "<li><a href=\"page0002.html#departure\">Departure</a><ul><li>"
                          "<a href=\"page0002.html#gate\">At the Gate</a></li></ul></li>"));
        EXPECT_TRUE(Holds(contents, "<a href=\"page0003.html#arrival\">Arrival</a>"));
        // Chapters in spine order: title page, departure, arrival.
        EXPECT_TRUE(Holds(entries.at("page0001.html"), "The Wasteland Road"));
        const std::string& departure = entries.at("page0002.html");
        EXPECT_TRUE(Holds(entries.at("page0003.html"), "They arrived at last"));
        EXPECT_TRUE(Holds(entries.at("page0003.html"), "<a name=\"arrival\"></a>"));
        // The footnote and the link to the other chapter point at their anchors; the link out
        // of the book is text only; no style sheet text comes along.
        EXPECT_TRUE(Holds(departure, "<a href=\"page0002.html#fn1\">1</a>"));
        EXPECT_TRUE(Holds(departure, "<a name=\"fn1\"></a>"));
        EXPECT_TRUE(Holds(departure, "<a href=\"page0003.html#arrival\">the arrival</a>"));
        EXPECT_FALSE(Holds(departure, "example.com"));
        EXPECT_FALSE(Holds(departure, "white-space"));
        // Other scripts in Latin letters, the ligature split, Windows-1252's quotes kept.
        EXPECT_TRUE(Holds(departure, "Greek: Kalemera. Russian: Privet. Ligature: fine."));
        EXPECT_TRUE(Holds(departure, "Dash \xE2\x80\x93 and \xE2\x80\x9Cquotes\xE2\x80\x9D stay."));
        // Eight Greek letters, six Russian, the ligature, and the back link's arrow with its
        // variation mark.
        EXPECT_EQ(LumoEBookLastOutcome()->changedCharacters, 8 + 6 + 1 + 2);
        // A book built without trouble leaves an empty reason.
        EXPECT_STREQ(LumoEBookLastOutcome()->reason, "");
    }
}

TEST_F(EpubEditionTest, TheUsersTitleAndAuthorWinAndLinksOutStayWithTheLinksOption) {
    // The title and author given by the caller replace the book's, while the ISBN still comes from
    // the book.
    ASSERT_EQ(Make(Put("book.epub", Fixture("epub3.epub")), LUMOEBOOK_LINKS, "My Title", "Me"),
              LUMOEBOOK_OK);
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(Output()), 0);
    EXPECT_EQ(card.title, "My Title");
    EXPECT_EQ(card.author, "Me");
    EXPECT_EQ(card.isbn, "9780306406157");
    // With LUMOEBOOK_LINKS, the link out of the book keeps its href.
    EXPECT_TRUE(Holds(EditionEntries(Output()).at("page0002.html"),
                      "<a href=\"https://example.com/road\">publisher\xE2\x80\x99s site</a>"));
}

TEST_F(EpubEditionTest, ItemsOutOfTheLinearReadingComeAfterTheRest) {
    BookParts book;
    book.manifest +=
        "<item id=\"notes\" href=\"notes.xhtml\" media-type=\"application/xhtml+xml\"/>";
    // notes comes first in the spine but is linear="no", so it is laid out last, as page0003.
    book.spine =
        "<itemref idref=\"notes\" linear=\"no\"/><itemref idref=\"one\"/>"
        "<itemref idref=\"two\"/>";
    book.chapters.push_back({"OPS/notes.xhtml", BookParts::Chapter("<p id=\"n1\">A note.</p>")});
    // A link into notes.xhtml must be rewritten to the page the notes land on.
    book.chapters[0].bytes = BookParts::Chapter("<p>First<a href=\"notes.xhtml#n1\">*</a></p>");
    ASSERT_EQ(Make(Put("linear.epub", book.Bytes())), LUMOEBOOK_OK) << Reason();
    const auto entries = EditionEntries(Output());
    EXPECT_TRUE(Holds(entries.at("page0001.html"), "First<a href=\"page0003.html#n1\">*</a>"));
    EXPECT_TRUE(Holds(entries.at("page0002.html"), "Second chapter."));
    // The id becomes an anchor placed before its paragraph.
    EXPECT_TRUE(Holds(entries.at("page0003.html"), "<a name=\"n1\"></a><p>A note.</p>"));
    // BookParts has no navigation document, so no contents page is made.
    EXPECT_EQ(entries.count("contents.html"), 0u);
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(Output()), 0);
    EXPECT_EQ(card.author, "Carla Crafter");
    // urn:isbn:0-306-40615-2 in the metadata comes out as 0306406152, with the prefix and hyphens
    // gone.
    EXPECT_EQ(card.isbn, "0306406152");
}

TEST_F(EpubEditionTest, ChaptersInTheEncodingTheyDeclareAndPicturesLeftOut) {
    BookParts book;
    // Chapter one declares ISO-8859-1, so \xE9 must come out in its UTF-8 form \xC3\xA9.
    book.chapters[0].bytes =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><html><body><p>Caf\xE9 cr\xE8me</p>"
        "<svg><text>drawn</text></svg></body></html>";
    book.manifest += "<item id=\"pic\" href=\"pic.svg\" media-type=\"image/svg+xml\"/>";
    // An SVG in the spine gives no page, so only two pages are made.
    book.spine += "<itemref idref=\"pic\"/>";
    book.chapters.push_back({"OPS/pic.svg", "<svg><text>only a drawing</text></svg>"});
    ASSERT_EQ(Make(Put("latin1.epub", book.Bytes())), LUMOEBOOK_OK) << Reason();
    const auto entries = EditionEntries(Output());
    EXPECT_TRUE(Holds(entries.at("page0001.html"), "Caf\xC3\xA9 cr\xC3\xA8me"));
    EXPECT_FALSE(Holds(entries.at("page0001.html"), "drawn"));
    EXPECT_EQ(entries.count("page0003.html"), 0u);
}

// Every bad book: refused with its reason, and no edition left behind.
TEST_F(EpubEditionTest, BadBooksAreRefusedWithTheirReason) {
    // Each case gives the bytes, the result expected and a part the reason must hold.
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        const char* reason;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::string bytes, int result, const char* reason) {
        cases.push_back({name, std::move(bytes), result, reason});
    };
    // Starts from the good book, applies one change and zips it, so each case breaks just one
    // thing.
    auto broken = [](auto change) {
        BookParts book;
        change(book);
        return book.Bytes();
    };
    const std::string good = BookParts().Bytes();

    // Plain text is refused by its bytes, though its name says EPUB.
    add("text named as a book", "Just some words.", LUMOEBOOK_NOT_A_DOCUMENT, "named as an EPUB");
    // Half the archive loses the end record, so the reader reports it as truncated.
    add("truncated", good.substr(0, good.size() / 2), LUMOEBOOK_BAD_BOOK, "truncated");
    add("no mimetype", ZipBytes({{"META-INF/container.xml", BookParts().container}}),
        LUMOEBOOK_BAD_BOOK, "no \"mimetype\"");
    add("wrong mimetype", broken([](BookParts& b) { b.mimetype = "application/zip"; }),
        LUMOEBOOK_BAD_BOOK, "says \"application/zip\"");
    add("no container", ZipBytes({{"mimetype", "application/epub+zip", true}}), LUMOEBOOK_BAD_BOOK,
        "META-INF/container.xml");
    // 12 is the length of "OPS/book.opf", so the container names a package that is not in the zip.
    add("package missing", broken([](BookParts& b) {
            b.container.replace(b.container.find("OPS/book.opf"), 12, "OPS/other.opf");
        }),
        LUMOEBOOK_BAD_BOOK, "\"OPS/other.opf\" is missing");
    // Dropping the last chapter leaves the spine naming an entry the zip lacks.
    add("spine item missing", broken([](BookParts& b) { b.chapters.pop_back(); }),
        LUMOEBOOK_BAD_BOOK, "\"OPS/two.xhtml\" that its spine names is missing");
    add("spine names no item", broken([](BookParts& b) { b.spine += "<itemref idref=\"x\"/>"; }),
        LUMOEBOOK_BAD_BOOK, "the item \"x\"");
    // The ".." parts are caught by the name check when the zip opens.
    add("climbing name", broken([](BookParts& b) {
            b.extra.push_back({"OPS/../../etc/cron.d/x", "boom"});
        }),
        LUMOEBOOK_BAD_BOOK, "climbs out");
    // A leading '/' makes the name absolute.
    add("absolute name", broken([](BookParts& b) {
            b.extra.push_back({"/etc/passwd", "x"});
        }),
        LUMOEBOOK_BAD_BOOK, "absolute");
    // Four MiB of spaces is under the 32 MiB entry limit, but it is above ratioFrom and compresses
    // far past a ratio of 100, so the ratio check refuses it.
    add("zip bomb", broken([](BookParts& b) { b.chapters[1].bytes = std::string(4u << 20, ' '); }),
        LUMOEBOOK_BAD_BOOK, "ZIP bomb");
    // 10001 extras and the book's five entries make 10006, above mostEntries' 10000. The count is
    // refused from the end record before libzip opens the zip, and the reason names both numbers,
    // so it holds "10".
    add("thousands of entries", broken([](BookParts& b) {
            for (int i = 0; i < 10001; ++i) b.extra.push_back({"x/" + std::to_string(i), ""});
        }),
        LUMOEBOOK_BAD_BOOK, "10");
    // Both an internal expansion and an external entity are refused with a reason about entities.
    add("entities", broken([](BookParts& b) {
            b.chapters[0].bytes =
                "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><html><body><p>&b;</p></body></html>";
        }),
        LUMOEBOOK_BAD_BOOK, "entities");
    add("outside entity", broken([](BookParts& b) {
            b.chapters[0].bytes =
                "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM "
                "\"file:///etc/passwd\">]><p>&x;</p>";
        }),
        LUMOEBOOK_BAD_BOOK, "entities");
    add("deep markup", broken([](BookParts& b) {
            std::string body;
            for (int i = 0; i < 5000; ++i) body += "<div>";
            b.chapters[0].bytes = BookParts::Chapter(body + "deep");
        }),
        LUMOEBOOK_BAD_BOOK, "nested more than");
    // Bytes that are not UTF-8 in a chapter that declares UTF-8.
    add("invalid UTF-8", broken([](BookParts& b) {
            b.chapters[0].bytes = BookParts::Chapter("<p>\xFF\xFE bad</p>");
        }),
        LUMOEBOOK_BAD_BOOK, "not valid");
    // An encryption entry that names a chapter with an AES method marks the book as protected.
    add("DRM", broken([](BookParts& b) {
            b.extra.push_back(
                {"META-INF/encryption.xml",
                 "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                 "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                 "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                 "<enc:CipherData><enc:CipherReference URI=\"OPS/one.xhtml\"/></enc:CipherData>"
                 "</enc:EncryptedData></encryption>"});
        }),
        LUMOEBOOK_PROTECTED, "DRM");
    // Each chapter has only a picture, so no text remains.
    add("pictures only", broken([](BookParts& b) {
            b.chapters[0].bytes = BookParts::Chapter("<img src=\"a.png\"/>");
            b.chapters[1].bytes = BookParts::Chapter("<svg><text>x</text></svg>");
        }),
        LUMOEBOOK_NO_TEXT, "holds no text");

    // Every case writes over the same bad.epub, and out must stay empty after each refusal, not
    // just lack book.lx.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Make(Put("bad.epub", c.bytes)), c.result);
        EXPECT_TRUE(Holds(Reason(), c.reason)) << Reason();
        EXPECT_FALSE(fs::exists(Output()));
        // Any file left in out fails the case.
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

TEST_F(EpubEditionTest, ObfuscatedFontsAloneAreNoProtection) {
    BookParts book;
    book.extra.push_back(
        {"META-INF/encryption.xml",
         "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
         "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
         "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
         "<enc:CipherData><enc:CipherReference URI=\"OPS/font.otf\"/></enc:CipherData>"
         "</enc:EncryptedData></encryption>"});
    book.extra.push_back({"OPS/font.otf", "scrambled"});
    EXPECT_EQ(Make(Put("fonts.epub", book.Bytes())), LUMOEBOOK_OK) << Reason();
}

TEST_F(EpubEditionTest, BooksBuildOnSeveralThreadsAtOnce) {
    // Four builds of one source run at once, each into its own file; ZipReader's opening lock
    // keeps their zip opens apart.
    const std::string source = Put("book.epub", Fixture("epub3.epub"));
    std::vector<int> results(4, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            const std::string name = "book" + std::to_string(i) + ".lx";
            results[i] = MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, name.c_str(), "",
                                       "", "", "guid-X", (dir / "out").c_str(), "", kPageExtensions,
                                       "", 0, 0, nullptr, nullptr, nullptr, nullptr);
        });
    // Every thread is joined before any result is read.
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], LUMOEBOOK_OK);
        CLXCard card;
        EXPECT_EQ(
            card.ReadFromEdition((dir / "out" / ("book" + std::to_string(i) + ".lx")).string()), 0);
        EXPECT_EQ(card.title, "The Wasteland Road");
    }
}

TEST_F(EpubEditionTest, TheBooksOwnTitleAndAuthorForTheDialog) {
    struct Case {
        std::string name, bytes, title, author;
        int result;
    };
    // Results: 0 for a source described, 1 for one refused; the HTML title's double space must
    // collapse to one.
    const Case cases[] = {
        {"a.epub", Fixture("epub2.epub"), "The Wasteland Road", "Ann Author & Bob Writer", 0},
        {"a.html", "<html><head><title>Page  Title</title></head></html>", "Page Title", "", 0},
        {"a.txt", "words", "", "", 0},
        {"a.pdf", "%PDF-1.4", "", "", 1},
        {"b.epub", "not a zip", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* title = nullptr;
        char* author = nullptr;
        // Only whether the call failed is compared, as a bool, with the expected result.
        ASSERT_EQ(DescribeLumoEBookSource(Put(c.name, c.bytes).c_str(), &title, &author) != 0,
                  c.result != 0);
        if (c.result != 0) continue;
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(author, c.author);
        // The strings handed back are released with std::free.
        std::free(title);
        std::free(author);
    }
    char* title = nullptr;
    char* author = nullptr;
    // A web address is refused here.
    EXPECT_NE(DescribeLumoEBookSource("https://example.com/a.epub", &title, &author), 0);
}

}  // namespace
