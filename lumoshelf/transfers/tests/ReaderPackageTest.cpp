/*
 * Tests that ReaderPackage opens a package written by EditionBuilder under kPackageMagic, lists
 * its parts, picks those to send, reads a part's link file type from its system image header and
 * writes a part out. Every damaged table or unsafe part name makes Open return 7, as do a short
 * file and a missing one.
 */
#include "library/LibraryInterfaces.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"
#include "transfers/ReaderPackage.h"

using namespace lumotest;
namespace fs = std::filesystem;

namespace {

class ReaderPackageTest : public lumotest::TempFolderTest {};

// Builds a package image from the given entries with the package magic, for a test to write to a
// file.
EditionBuilder Package(std::vector<Entry> entries) {
    EditionBuilder builder;
    builder.magic = kPackageMagic;
    builder.entries = std::move(entries);
    return builder;
}

TEST_F(ReaderPackageTest, ListsThePartsToSendAndTheirFileTypes) {
    const std::string image = SystemImage(3, std::string(500, 'k'));
    // Of five parts, PartsToSend keeps kernel.bin, WAIT and fonts.dat in their order and leaves
    // out wait and notes.info.
    Package({{"kernel.bin", image},
             {"wait", "x"},
             {"notes.info", "about"},
             {"WAIT", std::string(100, 'w')},
             {"fonts.dat", std::string(100, 'f')}})
        .WriteTo(dir / "update.lx");

    lumo::ReaderPackage package;
    ASSERT_EQ(package.Open(dir / "update.lx"), 0);
    ASSERT_EQ(package.Parts().size(), 5u);
    const auto parts = package.PartsToSend();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "kernel.bin");
    EXPECT_EQ(parts[1].name, "WAIT");
    EXPECT_EQ(parts[2].name, "fonts.dat");

    int fileType = -1;
    ASSERT_EQ(package.ReadPartFileType(parts[0], fileType), 0);
    // SystemImage(3, ...) gives type code 3, which maps to link file type 6 as in the table below.
    EXPECT_EQ(fileType, 6);
    ASSERT_EQ(package.ReadPartFileType(parts[1], fileType), 0);
    EXPECT_EQ(fileType, 0);

    ASSERT_EQ(package.WritePart(parts[0], dir / "kernel.bin"), 0);
    EXPECT_EQ(lumotest::ReadFile(dir / "kernel.bin"), image);
    // The written part has only owner read and write permissions, whatever it was before.
    EXPECT_EQ(fs::status(dir / "kernel.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReaderPackageTest, SystemImageTypeCodesGiveTheLinkFileTypes) {
    // Each pair is a system image type code and the link file type it gives. Code 0 and the
    // unlisted code 9 both give 0.
    const std::pair<int, int> table[] = {{1, 2}, {2, 5}, {3, 6}, {4, 10}, {5, 11}, {0, 0}, {9, 0}};
    for (auto [code, fileType] : table) {
        EXPECT_EQ(SystemImageFileType(static_cast<unsigned>(code)), fileType) << code;
    }
}

TEST_F(ReaderPackageTest, RefusesDamagedTablesAndUnsafeNames) {
    auto hugeCount = Package({{"a.bin", "data"}});
    // The table claims 0x7FFFFFFF parts, far more than the file can hold.
    hugeCount.countOverride = 0x7FFFFFFF;
    const std::vector<std::pair<std::string, EditionBuilder>> cases = {
        {"count past the end", hugeCount},
        {"part past the end", Package({{"a.bin", "data", 0, 0xC0000000u}})},
        {"offset past the end", Package({{"a.bin", "data", 0, std::nullopt, 0xFFFFFF00u}})},
        {"climbing name", Package({{"../../.profile", "data"}})},
        {"folder name", Package({{"sub/a.bin", "data"}})},
        {"backslash name", Package({{"sub\\a.bin", "data"}})},
        {"dot dot", Package({{"..", "data"}})},
        {"empty name", Package({{"", "data"}})},
        {"control byte", Package({{"a\x01.bin", "data"}})},
    };
    for (const auto& [name, builder] : cases) {
        builder.WriteTo(dir / "bad.lx");
        lumo::ReaderPackage package;
        // Each case writes over the same file, and Open on it must return 7.
        EXPECT_EQ(package.Open(dir / "bad.lx"), 7) << name;
    }
    lumotest::WriteFile(dir / "short.lx", std::string(200, '\0'));
    lumo::ReaderPackage package;
    EXPECT_EQ(package.Open(dir / "short.lx"), 7);
    // The same object, after a failed Open, refuses a missing file with the same 7.
    EXPECT_EQ(package.Open(dir / "missing.lx"), 7);
}

TEST_F(ReaderPackageTest, ANameOfThirtyTwoBytesEndsAtTheField) {
    const std::string name(32, 'n');
    // A name of exactly 32 bytes fills its field with no room for a terminator, and it must still
    // be read whole and no longer.
    Package({{name, SystemImage(1, "body")}}).WriteTo(dir / "p.lx");
    lumo::ReaderPackage package;
    ASSERT_EQ(package.Open(dir / "p.lx"), 0);
    ASSERT_EQ(package.Parts().size(), 1u);
    EXPECT_EQ(package.Parts()[0].name, name);
    EXPECT_EQ(package.Parts()[0].length, 81u);
}

TEST_F(ReaderPackageTest, APartWithoutRoomForItsHeaderIsRefused) {
    // The last part ends the file before a whole system image header could be read.
    Package({{"tiny.bin", "abc"}}).WriteTo(dir / "p.lx");
    lumo::ReaderPackage package;
    ASSERT_EQ(package.Open(dir / "p.lx"), 0);
    int fileType = 0;
    // Open accepts the table, but reading the file type fails with 7 because the part's three
    // bytes are too few for a system image header.
    EXPECT_EQ(package.ReadPartFileType(package.Parts()[0], fileType), 7);
}

}  // namespace
