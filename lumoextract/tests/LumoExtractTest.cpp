/*
 * Tests CLumoExtractDLL in a temporary folder against editions made with EditionBuilder. One
 * well-formed edition has its package extracted byte for byte. A table of malformed inputs must be
 * refused by Open, and after that by ExtractPackageFile too. A symbolic link at the output path
 * must not be written through.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "lumoextract/LumoExtract.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;
using namespace lumotest;

namespace {

class LumoExtractTest : public lumotest::TempFolderTest {
protected:
};

TEST_F(LumoExtractTest, ExtractsThePackageEntryOfAnEdition) {
    EditionBuilder edition;
    // The info entry comes first, so the search has to step past an entry that does not match.
    edition.entries = {{"info", "Title=X\n", 2}, {"package.opf", PackageXml("Moby Dick")}};
    edition.WriteTo(dir / "book.lx");

    CLumoExtractDLL extractor;
    ASSERT_EQ(extractor.Open((dir / "book.lx").c_str()), 0);
    std::string extracted;
    ASSERT_EQ(extractor.ExtractPackageFile(dir.c_str(), extracted), 0);
    extractor.Close();
    EXPECT_EQ(fs::path(extracted), dir / "package.opf");
    EXPECT_EQ(lumotest::ReadFile(extracted), PackageXml("Moby Dick"));
}

TEST_F(LumoExtractTest, RefusesFilesThatHoldNoReadablePackage) {
    EditionBuilder noPackage;
    noPackage.entries = {{"info", "Title=X\n", 2}};
    EditionBuilder wrongMagic;
    wrongMagic.magic = kPackageMagic;
    wrongMagic.entries = {{"package.opf", PackageXml("X")}};
    EditionBuilder entryPastEnd;
    // The entry's offset plus its length runs past the end of the file, so Open refuses it.
    entryPastEnd.entries = {{"package.opf", "<a/>", 0, 0xFFFFFFF0u}};
    EditionBuilder hugeCount;
    hugeCount.entries = {{"package.opf", "<a/>"}};
    // The overridden count is far above the cap of 65536, so Open refuses it before reading any
    // entries.
    hugeCount.countOverride = 0x7FFFFFFF;

    EditionBuilder hugePackage;
    // One byte over the 1 MiB limit on the package.
    hugePackage.entries = {{"package.opf", std::string(1024 * 1024 + 1, ' ')}};
    // Counts a sparse file could hold, far beyond any edition.
    EditionBuilder sparseCount;
    sparseCount.entries = {{"package.opf", "<a/>"}};
    sparseCount.countOverride = 0x01000000;

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no package entry", noPackage.Build()},        {"not an edition", wrongMagic.Build()},
        {"entry past the end", entryPastEnd.Build()},   {"count past the end", hugeCount.Build()},
        {"short header", std::string(100, '\0')},       {"package over 1 MiB", hugePackage.Build()},
        {"count in the millions", sparseCount.Build()},
    };
    for (const auto& [name, bytes] : cases) {
        lumotest::WriteFile(dir / "f.lx", bytes);
        if (name == "count in the millions") {
            // With the file made sparse at 1e9 bytes, 0x01000000 entries of 44 bytes (738197504
            // bytes) would fit in the file. Only the cap on entries refuses this case.
            ASSERT_EQ(::truncate((dir / "f.lx").c_str(), 1000000000), 0);
        }
        CLumoExtractDLL extractor;
        EXPECT_NE(extractor.Open((dir / "f.lx").c_str()), 0) << name;
        std::string extracted;
        // A failed Open leaves the stream closed, so the extraction must fail as well.
        EXPECT_NE(extractor.ExtractPackageFile(dir.c_str(), extracted), 0) << name;
    }
    CLumoExtractDLL extractor;
    EXPECT_NE(extractor.Open((dir / "missing.lx").c_str()), 0);
}

TEST_F(LumoExtractTest, DoesNotWriteThroughASymbolicLink) {
    EditionBuilder edition;
    edition.entries = {{"package.opf", PackageXml("X")}};
    edition.WriteTo(dir / "book.lx");
    lumotest::WriteFile(dir / "victim", "keep");
    fs::create_directory(dir / "out");
    fs::create_symlink(dir / "victim", dir / "out" / "package.opf");

    CLumoExtractDLL extractor;
    ASSERT_EQ(extractor.Open((dir / "book.lx").c_str()), 0);
    std::string extracted;
    EXPECT_NE(extractor.ExtractPackageFile((dir / "out").c_str(), extracted), 0);
    // The link's target keeps its contents because the open refused to follow the link.
    EXPECT_EQ(lumotest::ReadFile(dir / "victim"), "keep");
}

}  // namespace
