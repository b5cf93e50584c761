#include "library/DesktopTrash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <vector>

#include "library/FileUtil.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Uid() { return std::to_string(::getuid()); }

// The kernel's files of a process take their text in one write.
bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// Runs check in a child process that has a mount of its own (in a user and mount namespace of its
// own), which mount makes. What the check found wrong comes back as text; nothing when the system
// allows no such namespace or mount.
std::optional<std::string> WithAMountOfItsOwn(const std::function<bool()>& mount,
                                              const std::function<std::string()>& check) {
    constexpr char kUnsupported = '\x01';
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string found(1, kUnsupported);
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
            WriteProcFile("/proc/self/setgroups", "deny") &&
            WriteProcFile("/proc/self/uid_map",
                          std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
            WriteProcFile("/proc/self/gid_map",
                          std::to_string(gid) + " " + std::to_string(gid) + " 1") &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mount())
            found = check();
        lumo::WriteAll(channel[1], found);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string found;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the check's process failed";
    if (found == std::string(1, kUnsupported)) return std::nullopt;
    return found;
}

// A tmpfs of the check's own at mountPoint: the files there lie on a second volume, as on a USB
// disk.
std::optional<std::string> OnAVolumeOfItsOwn(const fs::path& mountPoint,
                                             const std::function<std::string()>& check) {
    return WithAMountOfItsOwn(
        [&] { return ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "mode=0755") == 0; }, check);
}

// A file whose name needs escaping in the trash's record: a blank, a percent sign, a letter
// outside ASCII.
const char kOddName[] = "Emma 100%\xC3\xA9.lx";
const char kOddNameEscaped[] = "Emma%20100%25%C3%A9.lx";

TEST(DesktopTrash, AFileOnTheHomeVolumeGoesToTheHomeTrashAndComesBack) {
    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop(folder.Path());
    const fs::path books = fs::canonical(folder.Path()) / "books/Jane Austen";
    const fs::path file = books / kOddName;
    lumotest::WriteFile(file, "first");

    ASSERT_EQ(lumo::TrashFolderFor(file), folder / "data/Trash");
    lumo::TrashedFile first;
    std::error_code error;
    ASSERT_TRUE(lumo::MoveToTrash(file, first, error)) << error.message();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(first.originalPath, file.string());
    EXPECT_EQ(first.trashedPath, folder / "data/Trash/files/" + kOddName);
    EXPECT_EQ(first.infoPath, folder / "data/Trash/info/" + kOddName + ".trashinfo");
    EXPECT_EQ(lumotest::ReadFile(first.trashedPath), "first");
    const std::string record = lumotest::ReadFile(first.infoPath);
    const std::regex layout(
        "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(record, parts, layout)) << record;
    EXPECT_EQ(parts[1], (books.parent_path() / "Jane%20Austen" / kOddNameEscaped).string());

    // A second file of the same name takes a name of its own, its extension kept last.
    lumotest::WriteFile(file, "second");
    lumo::TrashedFile second;
    ASSERT_TRUE(lumo::MoveToTrash(file, second, error)) << error.message();
    EXPECT_EQ(second.trashedPath, folder / "data/Trash/files/Emma 100%\xC3\xA9.2.lx");
    EXPECT_EQ(lumotest::ReadFile(second.trashedPath), "second");

    // Back to a folder that went meanwhile; a second file for the same place stays in the trash.
    fs::remove_all(books);
    ASSERT_TRUE(lumo::RestoreFromTrash(first, error)) << error.message();
    EXPECT_EQ(lumotest::ReadFile(file), "first");
    EXPECT_FALSE(fs::exists(first.infoPath));
    EXPECT_FALSE(lumo::RestoreFromTrash(second, error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(lumotest::ReadFile(file), "first");
    EXPECT_TRUE(fs::exists(second.trashedPath));
    EXPECT_TRUE(fs::exists(second.infoPath));
}

// A trashing cut short after its record was made, before the file moved (a killed process):
// the record is on disk before the file moves, and the file's next trashing takes that name
// again rather than leave the record without its file. A record of another file, even empty,
// keeps its name.
TEST(DesktopTrash, ATrashingCutShortIsTakenUpAgainUnderItsName) {
    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop(folder.Path());
    const fs::path file = fs::canonical(folder.Path()) / "books/Emma.lx";
    lumotest::WriteFile(file, "emma");
    lumotest::WriteFile(folder / "data/Trash/files/.keep", "");
    lumotest::WriteFile(
        folder / "data/Trash/info/Emma.lx.trashinfo",
        "[Trash Info]\nPath=" + file.string() + "\nDeletionDate=2026-01-01T00:00:00\n");
    lumo::TrashedFile trashed;
    std::error_code error;
    ASSERT_TRUE(lumo::MoveToTrash(file.string(), trashed, error)) << error.message();
    EXPECT_EQ(trashed.trashedPath, folder / "data/Trash/files/Emma.lx");
    EXPECT_EQ(trashed.infoPath, folder / "data/Trash/info/Emma.lx.trashinfo");
    ASSERT_TRUE(lumo::RestoreFromTrash(trashed, error)) << error.message();

    lumotest::WriteFile(folder / "data/Trash/info/Emma.lx.trashinfo", "");
    ASSERT_TRUE(lumo::MoveToTrash(file.string(), trashed, error)) << error.message();
    EXPECT_EQ(trashed.trashedPath, folder / "data/Trash/files/Emma.2.lx");
}

// The top of the home volume is the system's: a file there has the home trash or none.
TEST(DesktopTrash, AHomeTrashThatIsNoFolderLeavesTheFileWhereItIs) {
    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop(folder.Path());
    lumotest::WriteFile(folder / "data/Trash", "not a folder");
    const std::string file = folder.Write("Emma.lx", "bytes");
    const fs::path topTrash = "/.Trash-" + Uid();
    const bool topTrashBefore = fs::exists(topTrash);

    EXPECT_FALSE(lumo::TrashFolderFor(file).has_value());
    lumo::TrashedFile trashed;
    std::error_code error;
    EXPECT_FALSE(lumo::MoveToTrash(file, trashed, error));
    EXPECT_EQ(error, std::errc::operation_not_supported);
    EXPECT_EQ(lumotest::ReadFile(file), "bytes");
    EXPECT_EQ(fs::exists(topTrash), topTrashBefore);
}

// A file on another volume goes to that volume's own trash, chosen as the freedesktop.org rules
// say, or to none.
TEST(DesktopTrash, AFileOnAnotherVolumeGoesToThatVolumesTrash) {
    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop(folder.Path());
    const fs::path volume = fs::canonical(folder.Path()) / "volume";
    fs::create_directories(volume);
    const std::string uid = Uid();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string trash;  // relative to the volume; empty for none
    };
    const std::vector<Case> cases = {
        {"nothing prepared", [] {}, ".Trash-" + uid},
        {"a sticky .Trash",
         [&] {
             fs::create_directory(volume / ".Trash");
             fs::permissions(volume / ".Trash", fs::perms(01777));
         },
         ".Trash/" + uid},
        {"a .Trash without the sticky bit",
         [&] {
             fs::create_directory(volume / ".Trash");
             fs::permissions(volume / ".Trash", fs::perms(0777));
         },
         ".Trash-" + uid},
        {"a .Trash that is a link to a sticky folder",
         [&] {
             fs::create_directory(volume / "shared");
             fs::permissions(volume / "shared", fs::perms(01777));
             fs::create_directory_symlink("shared", volume / ".Trash");
         },
         ".Trash-" + uid},
        {"a .Trash-uid that is a link",
         [&] {
             fs::create_directory(volume / "elsewhere");
             fs::create_directory_symlink("elsewhere", volume / (".Trash-" + uid));
         },
         ""},
        {"a .Trash-uid others may change",
         [&] {
             fs::create_directory(volume / (".Trash-" + uid));
             fs::permissions(volume / (".Trash-" + uid), fs::perms(0777));
         },
         ""},
    };
    for (const Case& test : cases) {
        const std::optional<std::string> found = OnAVolumeOfItsOwn(volume, [&]() -> std::string {
            test.prepare();
            const fs::path file = volume / "books" / kOddName;
            lumotest::WriteFile(file, "edition");
            std::error_code error;
            lumo::TrashedFile trashed;
            const bool moved = lumo::MoveToTrash(file, trashed, error);
            if (test.trash.empty())
                return moved || !fs::exists(file) ? "moved to " + trashed.trashedPath : "";
            if (!moved) return "not moved: " + error.message();
            if (trashed.trashedPath != volume / test.trash / "files" / kOddName)
                return "moved to " + trashed.trashedPath;
            struct stat info {};
            ::lstat((volume / test.trash).c_str(), &info);
            if ((info.st_mode & 0777) != 0700) return "a trash others may enter";
            // The record names the file from the top of its volume.
            const std::string record = lumotest::ReadFile(trashed.infoPath);
            if (record.find("\nPath=books/" + std::string(kOddNameEscaped) + "\n") ==
                std::string::npos)
                return "record " + record;
            if (!lumo::RestoreFromTrash(trashed, error) || lumotest::ReadFile(file) != "edition")
                return "not restored: " + error.message();
            return "";
        });
        if (!found) GTEST_SKIP() << "this system allows no mount namespace of a test's own";
        EXPECT_EQ(*found, "") << test.what;
    }
}

// A name of 246 bytes or more once made the name of its record in the trash too long, and the
// trash refused the file. In the trash the name is cut, at a character and with its extension
// kept; the record names the file whole, and it comes back whole.
TEST(DesktopTrash, ALongNameIsCutInTheTrashAndComesBackWhole) {
    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop(folder.Path());
    const fs::path books = fs::canonical(folder.Path()) / "books";
    std::string accented;
    for (int i = 0; i < 126; ++i) accented += "\xC3\xA9";
    const std::string names[] = {std::string(243, 'a') + ".lx", std::string(251, 'b') + ".lx",
                                 accented + ".lx"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path file = books / name;
        // The same name twice: the second takes a number, and still fits.
        std::vector<lumo::TrashedFile> trashed(2);
        for (size_t i = 0; i < trashed.size(); ++i) {
            lumotest::WriteFile(file, i == 0 ? "first" : "second");
            std::error_code error;
            ASSERT_TRUE(lumo::MoveToTrash(file, trashed[i], error)) << error.message();
            const std::string inTrash = fs::path(trashed[i].trashedPath).filename().string();
            EXPECT_LE(inTrash.size() + std::strlen(".trashinfo"), 255u);
            EXPECT_TRUE(inTrash.ends_with(i == 0 ? ".lx" : ".2.lx")) << inTrash;
            EXPECT_EQ(fs::path(trashed[i].infoPath).filename().string(), inTrash + ".trashinfo");
            // Cut at a character: the name's own bytes as far as they go.
            const std::string stem = inTrash.substr(0, inTrash.find('.'));
            EXPECT_EQ(stem, name.substr(0, stem.size()));
            EXPECT_EQ(name[0] == 'a' || name[0] == 'b' || stem.size() % 2 == 0, true) << inTrash;
            EXPECT_NE(
                lumotest::ReadFile(trashed[i].infoPath).find("\nPath=" + books.string() + "/"),
                std::string::npos);
        }
        std::error_code error;
        ASSERT_TRUE(lumo::RestoreFromTrash(trashed[1], error)) << error.message();
        EXPECT_EQ(lumotest::ReadFile(file), "second");
        fs::remove(file);
        ASSERT_TRUE(lumo::RestoreFromTrash(trashed[0], error)) << error.message();
        EXPECT_EQ(lumotest::ReadFile(file), "first");
    }
}

// A bind mount of the home trash's volume has the same device number, so the home trash is
// chosen, but a rename cannot leave the mount (EXDEV): the trash once refused every file there.
// The file is copied into the trash, checked against the copy, and then removed; it comes back
// the same way.
TEST(DesktopTrash, AFileOnABindMountOfTheHomeVolumeGoesToTheHomeTrash) {
    lumotest::TempFolder folder;
    lumotest::PrivateDesktopFolders desktop(folder.Path());
    const fs::path real = fs::canonical(folder.Path()) / "real";
    const fs::path bound = fs::canonical(folder.Path()) / "bound";
    fs::create_directories(real / "books");
    fs::create_directories(bound);
    const std::optional<std::string> found = WithAMountOfItsOwn(
        [&] { return ::mount(real.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0; },
        [&]() -> std::string {
            const fs::path file = bound / "books" / kOddName;
            const std::string bytes(300000, 'e');
            lumotest::WriteFile(file, bytes);
            if (lumo::TrashFolderFor(file) != folder / "data/Trash") return "another trash";
            if (::rename(file.c_str(), (folder / "data/Trash/files/probe").c_str()) == 0 ||
                errno != EXDEV)
                return "a rename from the bind mount works here: nothing to show";
            std::error_code error;
            lumo::TrashedFile trashed;
            if (!lumo::MoveToTrash(file, trashed, error)) return "not moved: " + error.message();
            if (fs::exists(file) || fs::exists(real / "books" / kOddName))
                return "the file is still there";
            if (trashed.trashedPath != folder / "data/Trash/files/" + kOddName)
                return "moved to " + trashed.trashedPath;
            if (lumotest::ReadFile(trashed.trashedPath) != bytes) return "the copy differs";
            if (!lumo::RestoreFromTrash(trashed, error)) return "not restored: " + error.message();
            if (lumotest::ReadFile(file) != bytes) return "restored differently";
            if (fs::exists(trashed.trashedPath) || fs::exists(trashed.infoPath))
                return "left in the trash";
            return "";
        });
    if (!found) GTEST_SKIP() << "this system allows no mount namespace of a test's own";
    EXPECT_EQ(*found, "");
}

}  // namespace
