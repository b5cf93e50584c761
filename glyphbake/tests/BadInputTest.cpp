/*
 * Checks that FC_TTFtoLXF returns 1 and leaves no output file across a range of failures. The
 * inputs cover damaged or non-font files, paths that are not fonts, a font without a Unicode map,
 * out-of-range sizes and codes, and outputs that cannot be created. It also checks that no
 * descriptors leak, by counting entries in /proc/self/fd. Child processes run under a file size
 * limit to cut a write short. That shows a cut file is removed, an older file survives, and errno
 * holds EFBIG.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FontFixtures.h"
#include "glyphbake/glyphbake.h"

namespace glyphbake::test {
namespace {

namespace fs = std::filesystem;

// Rewrites one field of a table's entry in the sfnt table directory.
std::vector<uint8_t> WithTableField(std::vector<uint8_t> font, const std::string& tag,
                                    int fieldOffset, uint32_t value) {
    // The sfnt header stores its table count as a big-endian 16-bit value at byte 4. The 16-byte
    // directory entries start at byte 12, and each entry begins with its four-character tag.
    const int tableCount = font[4] << 8 | font[5];
    for (int i = 0; i < tableCount; ++i) {
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
        if (std::string(font.begin() + entry, font.begin() + entry + 4) != tag) continue;
        for (int byte = 0; byte < 4; ++byte) {
            // The value is stored big-endian, so byte 0 of the field takes bits 24 to 31.
            font[entry + fieldOffset + byte] = static_cast<uint8_t>(value >> (24 - 8 * byte));
        }
    }
    return font;
}

constexpr int kOffsetField = 8;
constexpr int kLengthField = 12;

// The directory iterator holds a descriptor of its own while it counts, which it does in both
// calls alike.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

struct BadFont {
    const char* what;
    std::vector<uint8_t> bytes;
};

TEST(BadInput, DamagedFontsFailWithoutOutputOrLeaks) {
    const std::vector<uint8_t> shapes = lumotest::ReadBytes(FixtureFont("shapes.ttf"));
    const std::vector<uint8_t> dejavu = lumotest::ReadBytes(SystemFont("dejavu/DejaVuSans.ttf"));
    const std::vector<BadFont> fonts = {
        {"empty file", {}},
        {"text file", std::vector<uint8_t>(200, 'x')},
        {"first 100 bytes of a real font", {dejavu.begin(), dejavu.begin() + 100}},
        {"first half of a font", {shapes.begin(), shapes.begin() + shapes.size() / 2}},
        {"font header too short", WithTableField(shapes, "head", kLengthField, 10)},
        {"glyph locations beyond the file",
         WithTableField(shapes, "loca", kOffsetField, 0x7FFFFF00)},
        {"metrics beyond the file", WithTableField(shapes, "hmtx", kOffsetField, 0x7FFFFF00)},
        {"no glyph outlines at all", WithTableField(shapes, "glyf", kLengthField, 0)},
    };
    lumotest::TempFolder dir;
    const std::string out = (dir / "out.lxf");
    // The count is taken before the loop, so any descriptor left open by either entry point on any
    // bad font shows up at the end.
    const std::size_t descriptorsBefore = OpenDescriptors();
    for (const BadFont& font : fonts) {
        SCOPED_TRACE(font.what);
        const std::string path = (dir / "bad.ttf");
        lumotest::WriteFile(path, font.bytes);
        EXPECT_EQ(FC_TTFtoLXF(path.c_str(), 12, 2, out.c_str(), 0, 0, 0), 1);
        // Analysis without an output path must reject the same fonts.
        EXPECT_EQ(FC_TTFtoLXF(path.c_str(), 12, 2, nullptr, 0, 0, 0), 1);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

TEST(BadInput, PathsThatAreNotFontsFailInBothEntryPoints) {
    lumotest::TempFolder dir;
    const std::string out = (dir / "out.lxf");
    // The path "/tmp" names a directory, which cannot be opened as a font.
    for (const char* path : {"/nonexistent/font.ttf", "/tmp"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FC_TTFtoLXF(path, 12, 2, out.c_str(), 0, 0, 0), 1);
        // The buffer must keep its old text when a name lookup fails.
        char name[257] = "untouched";
        EXPECT_NE(FC_GetFaceName(path, name, sizeof name), 0);
        EXPECT_STREQ(name, "untouched");
    }
    EXPECT_EQ(FC_TTFtoLXF(nullptr, 12, 2, out.c_str(), 0, 0, 0), 1);
    // A null font path fails with 1 even when the buffer is null and its length is 0.
    EXPECT_EQ(FC_GetFaceName(nullptr, nullptr, 0), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(BadInput, FontWithoutUnicodeMapIsRefused) {
    lumotest::TempFolder dir;
    const std::string out = (dir / "out.lxf");
    EXPECT_EQ(FC_TTFtoLXF(FixtureFont("symbol.ttf").c_str(), 12, 2, out.c_str(), 0, 0, 0), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

struct BadArguments {
    const char* what;
    const char* font;
    int pointSize;
    int extraRows;
    int sampleChar;
};

TEST(BadInput, SizesAndCodesOutsideWhatAFontFileCanHoldFail) {
    const std::string shapes = FixtureFont("shapes.ttf");
    const std::string dejavu = SystemFont("dejavu/DejaVuSans.ttf");
    // The tallest fixture box is 13 px at 72 points. So -13 extra rows leave 0 rows and -14 leave
    // -1, while 1000000 rows push the file past 8 MB. Sample codes must lie from 0 to 511.
    const BadArguments cases[] = {
        {"zero points", shapes.c_str(), 0, 2, 0},
        {"negative points", shapes.c_str(), -12, 2, 0},
        {"points whose low 16 bits are zero", shapes.c_str(), 0x10000, 2, 0},
        {"12000 points typed for 12", dejavu.c_str(), 12000, 2, 0},
        {"cell wider than a width byte", dejavu.c_str(), 200, 2, 0},
        {"file beyond 8 MB", shapes.c_str(), 72, 1000000, 0},
        {"rows removed below zero", shapes.c_str(), 72, -14, 0},
        {"no rows left", shapes.c_str(), 72, -13, 0},
        {"sample beyond the table", shapes.c_str(), 72, 2, 512},
        {"negative sample", shapes.c_str(), 72, 2, -1},
    };
    lumotest::TempFolder dir;
    const std::string out = (dir / "out.lxf");
    for (const BadArguments& c : cases) {
        EXPECT_EQ(FC_TTFtoLXF(c.font, c.pointSize, c.extraRows, out.c_str(), c.sampleChar, 0, 0), 1)
            << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // At 60 points DejaVu Sans still fits, whereas 200 points gives a cell wider than a width byte
    // holds.
    EXPECT_EQ(FC_TTFtoLXF(dejavu.c_str(), 60, 2, out.c_str(), 0, 0, 0), 0) << "60 points still fit";
}

TEST(BadInput, OutputThatCannotBeCreatedFails) {
    lumotest::TempFolder dir;
    const std::string shapes = FixtureFont("shapes.ttf");
    EXPECT_EQ(FC_TTFtoLXF(shapes.c_str(), 72, 2, (dir / "missing/out.lxf").c_str(), 0, 0, 0), 1);
    // The output path names an existing directory, so the file cannot be created there.
    EXPECT_EQ(FC_TTFtoLXF(shapes.c_str(), 72, 2, dir.Path().c_str(), 0, 0, 0), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(BadInput, AFullDeviceFailsAndIsLeftAlone) {
    // Writes to /dev/full fail for lack of space, and the failure must not remove the device node.
    ASSERT_TRUE(fs::exists("/dev/full"));
    EXPECT_EQ(FC_TTFtoLXF(FixtureFont("shapes.ttf").c_str(), 72, 2, "/dev/full", 0, 0, 0), 1);
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Runs in a child process: exits with the conversion's result.
void ConvertUnderFileSizeLimit(const std::string& font, const std::string& out, rlim_t limit) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    // _exit passes the conversion's result out as the exit code without running the child's exit
    // handlers.
    _exit(FC_TTFtoLXF(font.c_str(), 72, 2, out.c_str(), 0, 0, 0));
}

TEST(BadInput, AWriteThatRunsOutOfSpaceRemovesTheCutFile) {
    lumotest::TempFolder dir;
    const std::string out = (dir / "out.lxf");
    const std::string shapes = FixtureFont("shapes.ttf");
    // The 14624-byte file hits a 4096-byte file size limit part way through the bitmaps.
    EXPECT_EXIT(ConvertUnderFileSizeLimit(shapes, out, 4096), testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    // A font converted before stays whole when its replacement fails.
    lumotest::WriteFile(out, "the font of last week");
    EXPECT_EXIT(ConvertUnderFileSizeLimit(shapes, out, 4096), testing::ExitedWithCode(1), "");
    EXPECT_EQ(lumotest::ReadFile(out), "the font of last week");
    EXPECT_EQ(FC_TTFtoLXF(shapes.c_str(), 72, 2, out.c_str(), 0, 0, 0), 0);
    // The size is 116 header bytes, plus 468 width bytes, plus 468 cells of 15 rows by 2 bytes:
    // 116 + 468 + 14040 = 14624.
    EXPECT_EQ(fs::file_size(out), 14624u);
    // Exactly one entry is left in the folder, so no partial or temporary file remains beside the
    // output.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// The caller can tell the user why: a file that could not be read or written leaves the
// system's reason in errno.
TEST(BadInput, AFileThatFailsLeavesItsReasonInErrno) {
    lumotest::TempFolder dir;
    const std::string shapes = FixtureFont("shapes.ttf");
    struct Case {
        std::string font;
        std::string out;
        int reason;
    } cases[] = {{shapes, dir / "missing/out.lxf", ENOENT},
                 {dir / "no-such-font.ttf", dir / "out.lxf", ENOENT}};
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.font + " to " + failure.out);
        errno = 0;
        EXPECT_EQ(FC_TTFtoLXF(failure.font.c_str(), 72, 2, failure.out.c_str(), 0, 0, 0), 1);
        EXPECT_EQ(errno, failure.reason);
    }
    const auto writeOverLimit = [&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        const int result = FC_TTFtoLXF(shapes.c_str(), 72, 2, (dir / "out.lxf").c_str(), 0, 0, 0);
        // The child exits 0 only when the conversion fails and errno names the file size limit.
        _exit(result == 1 && errno == EFBIG ? 0 : 1);
    };
    EXPECT_EXIT(writeOverLimit(), testing::ExitedWithCode(0), "");
    errno = 0;
    EXPECT_EQ(FC_TTFtoLXF(shapes.c_str(), 72, 2, (dir / "out.lxf").c_str(), 0, 0, 0), 0);
}

}  // namespace
}  // namespace glyphbake::test
