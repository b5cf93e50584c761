#include "library/SettingsStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

#include "library/FileUtil.h"
#include "library/SerialPortName.h"
#include "library/SettingsPaths.h"
#include "testing/FileSizeLimit.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempFolder.h"

namespace {

TEST(SettingsStore, WritesReadsAndKeepsCommentsAndUnknownEntries) {
    lumotest::TempFolder folder;
    const std::string path = folder / "conf/settings.ini";
    lumotest::WriteFile(
        path,
        "; written by hand\n[Data Locations]\r\nBookDir=/old books \nOther Key=x=y\n"
        "# keep me\n[Unknown]\nA=1\n");
    CLXSettingsStore store(path);

    std::string text;
    ASSERT_TRUE(store.ReadString("data locations", "bookdir", text));
    EXPECT_EQ(text, "/old books ");  // the rest of the line as it stands
    ASSERT_TRUE(store.ReadString("Data Locations", "Other Key", text));
    EXPECT_EQ(text, "x=y");

    EXPECT_TRUE(store.WriteString("/new", "Data Locations", "BookDir"));
    EXPECT_TRUE(store.WriteNumber(42, "Data Locations", "Count"));
    EXPECT_TRUE(store.WriteString("v", "Fresh", "Name With Blanks"));

    std::uint32_t number = 0;
    ASSERT_TRUE(store.ReadNumber("Data Locations", "Count", number));
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(store.StringOr("Fresh", "Name With Blanks"), "v");
    EXPECT_EQ(store.StringOr("Data Locations", "BookDir"), "/new");
    const std::string file = lumotest::ReadFile(path);
    for (const char* kept : {"; written by hand", "# keep me", "[Unknown]", "A=1", "Other Key=x=y"})
        EXPECT_NE(file.find(kept), std::string::npos) << kept;
    // The new value joins its own section rather than the end of the file.
    EXPECT_LT(file.find("Count=42"), file.find("[Unknown]"));
}

// A rewrite gives back every line it does not change byte for byte, Windows line ends and stray
// carriage returns too, so that a value read before reads the same after any number of writes.
TEST(SettingsStore, ARewriteKeepsTheLinesItDoesNotChange) {
    lumotest::TempFolder folder;
    const std::string path = folder / "settings.ini";
    const std::string handWritten = "[Data Locations]\r\nBookDir=C:\\Books\r\nOdd=x\r\r\n";
    lumotest::WriteFile(path, handWritten);
    CLXSettingsStore store(path);
    for (int write = 0; write < 3; ++write) {
        EXPECT_EQ(store.StringOr("Data Locations", "BookDir"), "C:\\Books");
        EXPECT_EQ(store.StringOr("Data Locations", "Odd"), "x\r");
        ASSERT_TRUE(store.WriteNumber(write, "DataComm", "Baud"));
    }
    EXPECT_EQ(lumotest::ReadFile(path).substr(0, handWritten.size()), handWritten);
}

TEST(SettingsStore, MissingAndMalformedValues) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    std::string text;
    std::uint32_t number = 7;
    EXPECT_FALSE(store.ReadString("DataComm", "ComPort", text));
    lumotest::WriteFile(store.Path(), "[DataComm]\nBaud=12x\nHuge=4294967296\nEmpty=\n");
    EXPECT_FALSE(store.ReadNumber("DataComm", "Baud", number));
    EXPECT_FALSE(store.ReadNumber("DataComm", "Huge", number));
    EXPECT_FALSE(store.ReadNumber("DataComm", "Empty", number));
    EXPECT_EQ(number, 7u);
    ASSERT_TRUE(store.ReadString("DataComm", "Empty", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(store.WriteString("two\nlines", "DataComm", "ComPort"));
}

TEST(SettingsStore, EnsureWritesOnlyMissingValues) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    ASSERT_TRUE(store.WriteString("my.host", "Registration", "Host"));
    EXPECT_TRUE(store.EnsureString("Registration", "Host", "default.host"));
    EXPECT_TRUE(store.EnsureNumber("Registration", "Port", 80));
    EXPECT_TRUE(store.WriteNumber(8080, "Registration", "Port"));
    EXPECT_TRUE(store.EnsureNumber("Registration", "Port", 80));
    EXPECT_EQ(store.StringOr("Registration", "Host"), "my.host");
    EXPECT_EQ(store.StringOr("Registration", "Port"), "8080");
}

// Every start writes some values again; the same value leaves the file alone, so that a start
// does not wait for the disk.
TEST(SettingsStore, AValueWrittenAgainUnchangedLeavesTheFileAlone) {
    lumotest::TempFolder folder;
    const std::string path = folder / "settings.ini";
    CLXSettingsStore store(path);
    ASSERT_TRUE(store.WriteString("/books", "Data Locations", "BookDir"));
    const auto inode = [&] {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_NE(before, 0u);
    EXPECT_TRUE(store.WriteString("/books", "Data Locations", "BookDir"));
    EXPECT_EQ(inode(), before);
    EXPECT_TRUE(store.WriteString("/other books", "Data Locations", "BookDir"));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(store.StringOr("Data Locations", "BookDir"), "/other books");
}

TEST(SettingsStore, SectionNamedByTheReaderCannotBreakTheFile) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    const std::string hostile = "ab]\n[Data Locations]\nBookDir=/etc%";
    ASSERT_TRUE(store.WriteNumber(2, hostile, "Upload Markups"));
    ASSERT_TRUE(store.WriteString("x", "Plain", "a=b"));
    ASSERT_TRUE(store.WriteString("y", " ;edge ", " name "));
    EXPECT_EQ(store.StringOr(" ;edge ", " name "), "y");
    std::string text;
    EXPECT_FALSE(store.ReadString("Data Locations", "BookDir", text));
    EXPECT_EQ(store.StringOr(hostile, "Upload Markups"), "2");
    EXPECT_EQ(store.StringOr("Plain", "a=b"), "x");
    EXPECT_EQ(DecodeSettingsName(EncodeSettingsSectionName(hostile)), hostile);
}

TEST(SettingsStore, WritesAtomicallyAndLeavesNoTemporaryFiles) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(store.WriteNumber(i, "S", "V"));
    std::vector<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".settings.ini.lock", "settings.ini"}));
}

TEST(SettingsStore, AFullDiskKeepsTheOldFile) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    ASSERT_TRUE(store.WriteString("/books", "Data Locations", "BookDir"));
    const std::string before = lumotest::ReadFile(folder / "settings.ini");
    {
        lumotest::FileSizeLimit fullDisk(before.size());
        EXPECT_FALSE(store.WriteString("/somewhere/else", "Data Locations", "AutoAddDir"));
    }
    EXPECT_EQ(lumotest::ReadFile(folder / "settings.ini"), before);
}

// Two processes that wrote at once once lost each other's values.
TEST(SettingsStore, WritersInTwoProcessesLoseNothing) {
    lumotest::TempFolder folder;
    constexpr int kWrites = 100;
    std::vector<pid_t> writers;
    for (const char* name : {"A", "B"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CLXSettingsStore store(folder / "settings.ini");
            bool ok = true;
            for (int i = 0; i < kWrites; ++i)
                ok &= store.WriteNumber(static_cast<std::uint32_t>(i), name, std::to_string(i));
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(child);
    }
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CLXSettingsStore store(folder / "settings.ini");
    int lost = 0;
    for (const char* name : {"A", "B"})
        for (int i = 0; i < kWrites; ++i)
            lost += store.StringOr(name, std::to_string(i)) != std::to_string(i);
    EXPECT_EQ(lost, 0);
}

// Writers once locked the settings folder, which any user may open: another user's lock on it held
// every write, with no end. The lock is now one that only the user may open.
TEST(SettingsStore, NoOtherUserCanHoldUpTheWrites) {
    lumotest::TempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);  // as a settings folder usually is
    const std::string path = folder / "settings.ini";
    CLXSettingsStore store(path);
    ASSERT_TRUE(store.WriteString("1", "S", "V"));
    const int folderLock = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folderLock, 0);
    ASSERT_EQ(::flock(folderLock, LOCK_EX), 0);
    auto written = std::async(std::launch::async, [&] { return store.WriteString("2", "S", "V"); });
    const bool ended = written.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::close(folderLock);
    ASSERT_TRUE(ended) << "the write waits for a lock on the settings folder";
    EXPECT_TRUE(written.get());
    EXPECT_EQ(store.StringOr("S", "V"), "2");

    struct stat lock {};
    ASSERT_EQ(::stat((folder / ".settings.ini.lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, ::geteuid());
    EXPECT_EQ(lock.st_mode & 077, 0u);
    if (::geteuid() != 0) return;
    // Run as root, the test can be another user too.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const bool refused = ::setuid(65534) == 0 &&
                             ::open((folder / ".settings.ini.lock").c_str(), O_RDONLY) < 0 &&
                             errno == EACCES;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user opened the lock";
}

// "sudo lumoctl settings set" leaves a lock file that the user cannot open; in the user's own
// settings folder it is replaced, and the user's writes go on.
TEST(SettingsStore, ALockFileLeftByRootIsReplacedInTheUsersOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave a file of another user's";
    lumotest::TempFolder folder;
    const std::string settings = folder / "settings.ini";
    {
        CLXSettingsStore asRoot(settings);
        ASSERT_TRUE(asRoot.WriteString("1", "S", "V"));  // leaves root's lock file
    }
    constexpr uid_t kUser = 65534;
    ASSERT_EQ(::chown(folder.Path().c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(settings.c_str(), kUser, kUser), 0);
    const pid_t user = ::fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        bool ok = ::setgid(kUser) == 0 && ::setuid(kUser) == 0;
        CLXSettingsStore store(settings);
        ok = ok && store.WriteString("2", "S", "V") && store.StringOr("S", "V") == "2";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(user, &status, 0), user);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat lock {};
    ASSERT_EQ(::stat((folder / ".settings.ini.lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_uid, kUser);
}

// A writer that holds the lock for long (stopped, or stuck on a disk) holds up the next write for
// the lock wait, which then fails and says why; a value that does not change needs no lock.
TEST(SettingsStore, AWriteWaitsForAnotherWriterOnlySoLong) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    ASSERT_TRUE(store.WriteString("1", "S", "V"));
    const int holder = ::open((folder / ".settings.ini.lock").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    store.SetLockWait(std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(store.WriteString("1", "S", "V"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_FALSE(store.WriteString("2", "S", "V"));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_NE(store.WriteProblem().find("another lumoshelf or lumoctl is writing the settings"),
              std::string::npos)
        << store.WriteProblem();
    EXPECT_NE(store.WriteProblem().find(folder / ".settings.ini.lock"), std::string::npos);
    // The next write does not wait all over again.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.WriteString("3", "S", "V"));
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(200));
    ::close(holder);
    EXPECT_TRUE(store.WriteString("4", "S", "V"));
    EXPECT_EQ(store.StringOr("S", "V"), "4");
}

// A settings file that is a symbolic link (to a file kept elsewhere, or not made yet) once became
// a plain file at the next write.
TEST(SettingsStore, AWriteGoesThroughASymbolicLinkToItsTarget) {
    lumotest::TempFolder folder;
    std::filesystem::create_directories(folder / "kept");
    lumotest::WriteFile(folder / "kept/settings.ini", "[S]\nOld=1\n");
    std::filesystem::create_symlink("kept/settings.ini", folder / "settings.ini");
    std::filesystem::create_symlink(folder / "kept/later.ini", folder / "later.ini");
    for (const char* name : {"settings.ini", "later.ini"}) {
        SCOPED_TRACE(name);
        CLXSettingsStore store(folder / name);
        ASSERT_TRUE(store.WriteString("2", "S", "New"));
        EXPECT_TRUE(std::filesystem::is_symlink(folder / name));
        EXPECT_EQ(store.StringOr("S", "New"), "2");
    }
    EXPECT_EQ(lumotest::ReadFile(folder / "kept/settings.ini"), "[S]\nOld=1\nNew=2\n");
    EXPECT_EQ(lumotest::ReadFile(folder / "kept/later.ini"), "[S]\nNew=2\n");
}

// A settings path that cannot be examined is neither read nor replaced, and nothing throws.
TEST(SettingsStore, APathThatCannotBeExaminedIsLeftAlone) {
    lumotest::TempFolder folder;
    std::filesystem::create_symlink(folder / "loop-b", folder / "loop-a");
    std::filesystem::create_symlink(folder / "loop-a", folder / "loop-b");
    CLXSettingsStore looped(folder / "loop-a");
    EXPECT_FALSE(WriteInstallDefaults(looped));
    EXPECT_FALSE(looped.WriteString("x", "S", "V"));
    std::string value;
    EXPECT_FALSE(looped.ReadString("S", "V", value));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "loop-a"));
}

// A file that reads shorter than it says it is (here one of the kernel's, which claims 4096
// bytes) is a failed read, never the whole file.
TEST(SettingsStore, AShortReadIsAFailure) {
    const std::string claimsMore = "/sys/devices/system/cpu/online";
    std::error_code error;
    if (std::filesystem::file_size(claimsMore, error) != 4096) GTEST_SKIP() << "no " << claimsMore;
    EXPECT_FALSE(lumo::ReadWholeFile(claimsMore).has_value());
}

// A settings file that is there but cannot be read is not a file without values: the reason is
// kept for the message that says a value is missing. A file that is not there has no problem.
TEST(SettingsStore, AFileThatCannotBeReadIsToldWithItsReason) {
    lumotest::TempFolder folder;
    CLXSettingsStore missing(folder / "missing.ini");
    std::string text;
    EXPECT_FALSE(missing.ReadString("Data Locations", "BookDir", text));
    EXPECT_EQ(missing.ReadProblem(), "");

    std::filesystem::create_directories(folder / "folder.ini");
    CLXSettingsStore unreadable(folder / "folder.ini");
    EXPECT_FALSE(unreadable.ReadString("Data Locations", "BookDir", text));
    EXPECT_NE(unreadable.ReadProblem().find(folder / "folder.ini"), std::string::npos)
        << unreadable.ReadProblem();
    EXPECT_NE(unreadable.ReadProblem().find("cannot be read: "), std::string::npos);
}

TEST(SettingsPaths, EnvironmentDecidesWhereSettingsLive) {
    lumotest::TempFolder folder;
    ::setenv("LUMOSHELF_SETTINGS", (folder / "explicit.ini").c_str(), 1);
    EXPECT_EQ(DefaultSettingsPath(), folder / "explicit.ini");
    ::unsetenv("LUMOSHELF_SETTINGS");
    ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    EXPECT_EQ(DefaultSettingsPath(), folder / "lumoshelf/settings.ini");

    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    CLXSettingsStore store(DefaultSettingsPath());
    EXPECT_TRUE(WriteInstallDefaults(store));
    EXPECT_EQ(store.StringOr("Data Locations", "LibraryDir"), folder / "data/lumoshelf");
    EXPECT_EQ(store.StringOr("Data Locations", "LibraryFile"), "library.lxl");
    EXPECT_EQ(store.StringOr("Data Locations", "BookDir"), folder / "data/lumoshelf/Books");
    EXPECT_EQ(store.StringOr("Data Locations", "AutoAddDir"), folder / "data/lumoshelf/AutoAdd");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data/lumoshelf/Books"));
    // Only a fresh install gets them; afterwards the user's values stand.
    ASSERT_TRUE(store.WriteString("/mine", "Data Locations", "BookDir"));
    EXPECT_FALSE(WriteInstallDefaults(store));
    EXPECT_EQ(store.StringOr("Data Locations", "BookDir"), "/mine");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

// The window layout is state, not configuration: it lives under $XDG_STATE_HOME, and a profile
// that an earlier version kept beside the settings is taken over once.
TEST(SettingsPaths, TheProfileMovesToTheStateFolderOnce) {
    lumotest::TempFolder folder;
    {
        lumotest::ScopedEnvironment relative("XDG_STATE_HOME", "relative/state");
        lumotest::ScopedEnvironment home("HOME", folder / "home");
        EXPECT_EQ(ProfilePath(), folder / "home/.local/state/lumoshelf/profile.ini");
    }
    lumotest::ScopedEnvironment state("XDG_STATE_HOME", folder / "state");
    EXPECT_EQ(ProfilePath(), folder / "state/lumoshelf/profile.ini");

    const std::string old = OldProfilePathFor(folder / "config/settings.ini");
    EXPECT_EQ(old, folder / "config/profile.ini");
    EXPECT_FALSE(TakeOverOldProfile(old, ProfilePath()));  // nothing to take over
    lumotest::WriteFile(old, "[Frame Settings]\nWidth=777\n");
    EXPECT_TRUE(TakeOverOldProfile(old, ProfilePath()));
    EXPECT_EQ(lumotest::ReadFile(ProfilePath()), "[Frame Settings]\nWidth=777\n");
    // Once the new profile is there, the old one is not read again.
    CLXSettingsStore(ProfilePath()).WriteNumber(640, "Frame Settings", "Width");
    EXPECT_FALSE(TakeOverOldProfile(old, ProfilePath()));
    std::uint32_t width = 0;
    EXPECT_TRUE(CLXSettingsStore(ProfilePath()).ReadNumber("Frame Settings", "Width", width));
    EXPECT_EQ(width, 640u);
}

TEST(SerialPortName, ComNamesMapToDevicesOrSettings) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    ASSERT_TRUE(store.WriteString("/dev/pts/7", "DataComm", "COM3"));
    struct Case {
        const char* name;
        const char* device;
    } cases[] = {{"COM1", "/dev/ttyS0"},   {"com2", "/dev/ttyS1"},
                 {"COM3", "/dev/pts/7"},   {"COM4", "/dev/ttyUSB1"},
                 {"COM5", "/dev/ttyACM0"}, {"COM6", "/dev/ttyACM1"},
                 {"COM7", "COM7"},         {"/tmp/sim-port", "/tmp/sim-port"}};
    for (const Case& c : cases) EXPECT_EQ(ResolveSerialPortName(c.name, store), c.device) << c.name;
}

}  // namespace

#include "library/LibraryLocation.h"

namespace {

TEST(LibraryLocation, NeedsBothValuesAndAnExistingFolder) {
    lumotest::TempFolder folder;
    CLXSettingsStore store(folder / "settings.ini");
    std::string path;
    EXPECT_EQ(LocateLibraryFile(store, path), 61462);
    store.WriteString(folder / "lib", "Data Locations", "LibraryDir");
    EXPECT_EQ(LocateLibraryFile(store, path), 61463);
    store.WriteString("library.lxl", "Data Locations", "LibraryFile");
    EXPECT_EQ(LocateLibraryFile(store, path), 61465);
    std::filesystem::create_directory(folder / "lib");
    EXPECT_EQ(LocateLibraryFile(store, path), 0);
    EXPECT_EQ(path, folder / "lib/library.lxl");
}

}  // namespace
