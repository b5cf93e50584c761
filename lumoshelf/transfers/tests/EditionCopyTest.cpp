/*
 * Tests MakeEditionSendCopy, which copies an edition into an output folder under its own file
 * name, cut to a given header length. A length of zero, a length beyond the file, or the whole
 * length keeps the full file. A read-only source gives a copy only the owner can read and write. A
 * link already at the target, or a source that does not exist, gives result 7, and nothing is
 * written through the link.
 */
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"
#include "transfers/EditionCopy.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

class EditionCopyTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        // The base SetUp runs before "out" is created under dir.
        lumotest::TempFolderTest::SetUp();
        fs::create_directory(dir / "out");
    }
};

TEST_F(EditionCopyTest, CutsTheCopyToAPlausibleHeaderLength) {
    EditionBuilder edition;
    edition.entries = {{"info", "Title=A\n", 2}};
    edition.trailingPadding = 700;
    const std::string whole = edition.Build();
    // The header length is the built size without the 700 padding bytes, so only the first case
    // cuts them off.
    const std::uint32_t headerLength = static_cast<std::uint32_t>(whole.size() - 700);

    struct Case {
        const char* name;
        std::uint32_t length;
        std::size_t expectedSize;
    };
    const Case cases[] = {
        {"header length", headerLength, headerLength},
        {"zero length keeps the file", 0, whole.size()},
        {"length beyond the file keeps the file", 1u << 30, whole.size()},
        {"length of the whole file", static_cast<std::uint32_t>(whole.size()), whole.size()},
    };
    // The source is rewritten and the copy removed on each pass, so no case sees the copy left by
    // the one before.
    for (const Case& c : cases) {
        lumotest::WriteFile(dir / "book.lx", whole);
        fs::path copy;
        ASSERT_EQ(lumo::MakeEditionSendCopy(dir / "book.lx", c.length, dir / "out", copy), 0)
            << c.name;
        EXPECT_EQ(copy, dir / "out" / "book.lx") << c.name;
        EXPECT_EQ(lumotest::ReadFile(copy), whole.substr(0, c.expectedSize)) << c.name;
        fs::remove(copy);
    }
}

TEST_F(EditionCopyTest, AReadOnlyEditionGivesAWritableCopy) {
    EditionBuilder edition;
    edition.trailingPadding = 10;
    const std::string whole = edition.Build();
    lumotest::WriteFile(dir / "ro.lx", whole);
    fs::permissions(dir / "ro.lx", fs::perms::owner_read | fs::perms::group_read);
    fs::path copy;
    ASSERT_EQ(lumo::MakeEditionSendCopy(
                  dir / "ro.lx", static_cast<std::uint32_t>(whole.size() - 10), dir / "out", copy),
              0);
    // Masking with perms::all keeps only permission bits; the copy must be exactly owner read and
    // write, whatever the source allowed.
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(copy), whole.size() - 10);
}

TEST_F(EditionCopyTest, NeverWritesThroughAPlantedLink) {
    EditionBuilder().WriteTo(dir / "book.lx");
    Write("victim", "keep");
    fs::create_symlink(dir / "victim", dir / "out" / "book.lx");
    fs::path copy;
    // A link already sitting at out/book.lx gives result 7, and the file it points to keeps its
    // bytes.
    EXPECT_EQ(lumo::MakeEditionSendCopy(dir / "book.lx", 0, dir / "out", copy), 7);
    EXPECT_EQ(lumotest::ReadFile(dir / "victim"), "keep");
    EXPECT_EQ(lumo::MakeEditionSendCopy(dir / "missing.lx", 0, dir / "out", copy), 7);
}

}  // namespace
