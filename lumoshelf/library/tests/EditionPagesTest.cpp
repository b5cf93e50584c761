// What a preview reads of an edition: its pages in order and its table of contents, and where
// each link leads.
#include "library/EditionPages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "LibraryFixture.h"
#include "lumowriter/MakeLumoEBook.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder through this fixture, so editions built by one test
// never reach another.
class EditionPagesTest : public ::testing::Test {
protected:
    // Writes the bytes into the temporary folder and converts them with MakeLumoEBook, from a
    // file: URL, into "e.lx" in that same folder, then returns that path. A failed conversion is
    // only a non-fatal expectation here, so the path is still returned and the caller's
    // ReadEditionPreview then fails with its own error.
    std::string BuildFrom(const std::string& name, const std::string& bytes) {
        lumotest::WriteFile(folder / name, bytes);
        const std::string source = "file://" + fs::path(folder / name).string();
        EXPECT_EQ(MakeLumoEBook(source.c_str(), nullptr, nullptr, nullptr, "e.lx", "", "", "", "id",
                                folder.Path().c_str(), "", nullptr, "", 0, 0, nullptr, nullptr,
                                nullptr, nullptr),
                  LUMOEBOOK_OK);
        return folder / "e.lx";
    }
    lumotest::TempFolder folder;
};

// Reads a sample book from the LUMOWRITER_BOOKS directory whole and in binary; if the file cannot
// be opened the result is an empty string, not an error.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LUMOWRITER_BOOKS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(EditionPagesTest, ABooksPagesAndItsNestedContents) {
    EditionPreview preview;
    std::string error;
    ASSERT_TRUE(ReadEditionPreview(BuildFrom("road.epub", Fixture("epub3.epub")), preview, error))
        << error;
    // The converted sample has four pages with the contents page first; in the contents, "At the
    // Gate" sits one level under "Departure", so depth counts nesting from zero.
    ASSERT_EQ(preview.pages.size(), 4u);
    EXPECT_EQ(preview.pages[0].name, "contents.html");
    EXPECT_EQ(preview.pages[2].name, "page0002.html");
    EXPECT_EQ(preview.pages[2].title, "Departure");
    ASSERT_EQ(preview.contents.size(), 3u);
    const EditionContentsEntry expected[] = {{"Departure", "page0002.html#departure", 0},
                                             {"At the Gate", "page0002.html#gate", 1},
                                             {"Arrival", "page0003.html#arrival", 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(preview.contents[i].label, expected[i].label);
        EXPECT_EQ(preview.contents[i].target, expected[i].target);
        EXPECT_EQ(preview.contents[i].depth, expected[i].depth);
    }

    struct Case {
        std::string href;
        PageLink::Kind kind;
        size_t page;
        std::string anchor;
    };
    // Every href is resolved as if clicked on page 2. A bare "#fn1" stays on that page, and a
    // plain name finds its page by name. Any URL with a scheme counts as Outside, including https,
    // mailto and file. A name that climbs out of the edition, or that names no page, is Missing.
    const Case links[] = {
        {"page0003.html#arrival", PageLink::Page, 3, "arrival"},
        {"#fn1", PageLink::Page, 2, "fn1"},
        {"contents.html", PageLink::Page, 0, ""},
        {"https://example.com/road", PageLink::Outside, 0, ""},
        {"mailto:a@example.com", PageLink::Outside, 0, ""},
        {"file:///etc/passwd", PageLink::Outside, 0, ""},
        {"../secret.html", PageLink::Missing, 0, ""},
        {"page0099.html", PageLink::Missing, 0, ""},
    };
    for (const Case& c : links) {
        SCOPED_TRACE(c.href);
        const PageLink link = ResolvePageLink(preview, 2, c.href);
        EXPECT_EQ(link.kind, c.kind);
        // Page and anchor are compared only for links that land on a page; for Outside and Missing
        // links the test does not check them.
        if (c.kind != PageLink::Page) continue;
        EXPECT_EQ(link.page, c.page);
        EXPECT_EQ(link.anchor, c.anchor);
    }
}

TEST_F(EditionPagesTest, AnEditionWithoutContentsListsItsPagesByTitle) {
    EditionPreview preview;
    std::string error;
    ASSERT_TRUE(ReadEditionPreview(
        BuildFrom("page.html", "<html><head><title>A Page</title></head><body>x</body></html>"),
        preview, error));
    // With no table of contents in the source, the contents fall back to one entry per page,
    // labelled with the page's title and pointing at the converted page name.
    ASSERT_EQ(preview.contents.size(), 1u);
    EXPECT_EQ(preview.contents[0].label, "A Page");
    EXPECT_EQ(preview.contents[0].target, "page0001.html");
}

TEST_F(EditionPagesTest, BrokenEditionsAreRefusedWithAReason) {
    // A good converted edition supplies the bytes from which the damaged cases are cut.
    const std::string good = [&] {
        std::ifstream in(BuildFrom("road.epub", Fixture("epub2.epub")), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // Four inputs must each be refused with a non-empty reason: nothing at all, text that is not
    // an edition, and the good edition cut to half its length or to its first 320 bytes.
    const std::string cases[] = {"",
                                 "not an edition at all, but long enough " + std::string(300, 'x'),
                                 good.substr(0, good.size() / 2), good.substr(0, 320)};
    for (const std::string& bytes : cases) {
        lumotest::WriteFile(folder / "bad.lx", bytes);
        EditionPreview preview;
        std::string error;
        EXPECT_FALSE(ReadEditionPreview(folder / "bad.lx", preview, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
