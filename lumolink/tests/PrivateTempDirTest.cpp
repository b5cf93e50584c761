// The private temporary folder lives as long as the process that made it, is its owner's alone,
// and never lets a file be written through a planted link.

#include "lumolink/platform/PrivateTempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace lumolink::test {
namespace {

namespace fs = std::filesystem;

// Runs the probe program, takes the first line of its output as the folder it made, and checks
// that the folder is gone once the probe has exited.
TEST(PrivateTempDir, IsRemovedWhenTheProcessEnds) {
    FILE* child = popen(LUMOLINK_TEMP_DIR_PROBE, "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
    ASSERT_EQ(pclose(child), 0) << output;
    const std::string folder = output.substr(0, output.find('\n'));
    EXPECT_NE(folder.find("lumolink-"), std::string::npos) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(PrivateTempDir, IsOursAloneAndNeverFollowsPlantedLinks) {
    // Every call returns the same object, placed directly in the system temporary folder and open
    // to its owner only.
    const fs::path& folder = PrivateTempDir();
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(&folder, &PrivateTempDir());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A new file is created with mode 0600; a symbolic link at the name is refused and its target
    // keeps its text.
    const int fd = OpenForWritingNoFollow(folder / "__STATUS");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::close(fd);

    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, folder / "__TITLES");
    EXPECT_LT(OpenForWritingNoFollow(folder / "__TITLES"), 0);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    // The folder lasts as long as the process, so these files are removed for the other tests that
    // share it.
    fs::remove(folder / "__TITLES");
    fs::remove(victim);
    fs::remove(folder / "__STATUS");
}

}  // namespace
}  // namespace lumolink::test
