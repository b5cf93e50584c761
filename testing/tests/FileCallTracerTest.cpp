// The tracer under the fault sweep: it sees the calls of every layer, fails the one it is told
// to, cuts the process there, and a power cut takes back what was not on disk.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/FileCallTracer.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;
using lumotest::FileCall;
using lumotest::FileCallKind;
using lumotest::Injection;
using lumotest::TracedRun;

namespace {

// Every test works in dir, the folder the base fixture provides, so paths from Path and the
// tracer's power-cut state stay inside it.
class FileCallTracerTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        // Skips rather than fails on a machine where the tracer cannot run, so the sweep reports
        // the missing kernel support instead of false errors.
        if (!lumotest::FileCallTracingWorks()) GTEST_SKIP() << "no ptrace or seccomp here";
    }

    // Runs work under the tracer with the given injection, by default none; BeginCountingFileCalls
    // comes first inside the traced function, so only the calls work makes are counted, and a work
    // that returns normally ends with exit code 0.
    TracedRun Run(const std::function<void()>& work, Injection injection = {}) {
        lumotest::TraceOptions options;
        options.powerCutFolder = dir.string();
        return lumotest::TraceFunction(
            [&] {
                lumotest::BeginCountingFileCalls();
                work();
                return 0;
            },
            injection, options);
    }

    // The kinds of the counted calls on path and names that begin with it, in order.
    static std::vector<FileCallKind> KindsOn(const TracedRun& run, const std::string& path) {
        // otherPath holds a call's second name, as for rename or link, so a rename to "file.moved"
        // still counts under the folder's path.
        std::vector<FileCallKind> kinds;
        for (const FileCall& call : run.calls)
            if (call.path.starts_with(path) || call.otherPath.starts_with(path))
                kinds.push_back(call.kind);
        return kinds;
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// Raw open, write, fsync, close with no checks; several tests count on exactly these four calls
// per file.
void WriteThroughSystemCalls(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::write(fd, "abc", 3);
    ::fsync(fd);
    ::close(fd);
}

// Each layer writes through its own library into its own folder, and only the order of the
// expected kinds is checked, so extra calls a layer makes do not fail it.
TEST_F(FileCallTracerTest, CountsTheCallsOfEveryLayer) {
    using K = FileCallKind;
    struct Case {
        const char* layer;
        std::function<void(const std::string&)> write;
        std::vector<K> expected;
    };
    const std::vector<Case> cases = {
        {"system calls", WriteThroughSystemCalls, {K::Open, K::Write, K::Fsync, K::Close}},
        {"C stdio, whose own calls no preload sees",
         [](const std::string& path) {
             std::FILE* file = std::fopen(path.c_str(), "w");
             std::fputs("abc", file);
             std::fclose(file);
         },
         {K::Open, K::Write, K::Close}},
        {"C++ streams",
         [](const std::string& path) { std::ofstream(path) << "abc"; },
         {K::Open, K::Write, K::Close}},
        {"C++ file system",
         [](const std::string& path) {
             // The source is written first, so its Open, Write, Close come before the copy's own
             // Open, Sendfile, Close in the expected list.
             WriteThroughSystemCalls(path + ".source");
             fs::copy_file(path + ".source", path);
             fs::rename(path, path + ".moved");
             fs::create_directory(path + ".folder");
             fs::remove(path + ".moved");
         },
         {K::Open, K::Write, K::Close, K::Open, K::Sendfile, K::Close, K::Rename, K::Mkdir,
          K::Unlink}},
        {"Qt",
         [](const std::string& path) {
             // The expected list has commit flushing with fdatasync and naming the file with link,
             // both before the close.
             QSaveFile file(QString::fromStdString(path));
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray("abc"));
             file.commit();
         },
         {K::Open, K::Write, K::Fdatasync, K::Link, K::Close}},
        {"another thread",
         [](const std::string& path) { std::thread(WriteThroughSystemCalls, path).join(); },
         {K::Open, K::Write, K::Fsync, K::Close}},
    };
    // n numbers the folders layer1, layer2 and so on, so no layer's calls leak into another's
    // KindsOn.
    int n = 0;
    for (const Case& layer : cases) {
        SCOPED_TRACE(layer.layer);
        const fs::path place = dir / ("layer" + std::to_string(++n));
        fs::create_directory(place);
        const TracedRun run = Run([&] { layer.write((place / "file").string()); });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<K> seen = KindsOn(run, place.string());
        std::string names;
        for (const K kind : seen) names += std::string(lumotest::NameOf(kind)) + " ";
        // Every expected call comes, in this order, among what the layer does.
        auto next = seen.begin();
        for (const K kind : layer.expected) {
            // Searching on from just past the last match keeps order: in the file-system case the
            // second Open must be found after the first Close, not matched again to the first
            // Open.
            next = std::find(next, seen.end(), kind);
            ASSERT_NE(next, seen.end())
                << "no " << lumotest::NameOf(kind) << " after the others in " << names;
            ++next;
        }
    }
}

// A pipe, standard output and a file in an ignored folder are all used, and only the file outside
// them may be counted.
TEST_F(FileCallTracerTest, PipesTerminalsAndIgnoredFoldersAreNotCounted) {
    fs::create_directories(dir / "flash");
    lumotest::TraceOptions options;
    options.ignoredFolders = {(dir / "flash").string()};
    const TracedRun run = lumotest::TraceFunction(
        [&] {
            lumotest::BeginCountingFileCalls();
            int ends[2];
            ::pipe(ends);
            ::write(ends[1], "x", 1);
            ::close(ends[0]);
            ::close(ends[1]);
            std::printf("to standard output\n");
            std::fflush(stdout);
            WriteThroughSystemCalls((dir / "flash/file").string());
            WriteThroughSystemCalls(Path("counted"));
            return 0;
        },
        {}, options);
    EXPECT_EQ(run.output, "to standard output\n");
    // Four is the open, write, fsync and close of "counted"; the pipe, the printf and the flash
    // file add nothing.
    ASSERT_EQ(run.calls.size(), 4u);
    for (const FileCall& call : run.calls) EXPECT_EQ(call.path, Path("counted"));
}

// The exit code tells which call failed: 100 plus errno for open or write, and 50 plus EIO when
// close failed yet a second close finds the descriptor already gone with EBADF.
TEST_F(FileCallTracerTest, TheChosenCallFailsWithTheChosenErrorAndNothingElseDoes) {
    const std::string path = Path("file");
    const auto work = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) ::_exit(100 + errno);
        if (::write(fd, "abc", 3) != 3) ::_exit(100 + errno);
        if (::close(fd) != 0) {
            // A close that fails has closed all the same.
            ::_exit(::close(fd) != 0 && errno == EBADF ? 50 + EIO : 1);
        }
    };
    struct Case {
        std::size_t at;
        int error;
        int exitCode;
    } cases[] = {
        {1, EACCES, 100 + EACCES}, {2, ENOSPC, 100 + ENOSPC}, {3, EIO, 50 + EIO}, {4, EIO, 0}};
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.at);
        const TracedRun run = Run(work, {Injection::Action::Fail, failure.at, failure.error});
        EXPECT_EQ(run.exitCode, failure.exitCode) << run.output;
        // injected is true only when the chosen call number is reached, here for 1 to 3.
        EXPECT_EQ(run.injected, failure.at <= 3);
        EXPECT_FALSE(run.cut);
    }
}

// The write at call 2 asks for 6 bytes; the exit code is the count write returns, and 3 shows half
// was written.
TEST_F(FileCallTracerTest, AShortWriteWritesHalf) {
    const TracedRun run = Run(
        [&] {
            const int fd = ::open(Path("file").c_str(), O_WRONLY | O_CREAT, 0644);
            ::_exit(static_cast<int>(::write(fd, "abcdef", 6)));
        },
        {Injection::Action::ShortWrite, 2, 0});
    EXPECT_EQ(run.exitCode, 3);
}

// Calls 1 to 4 write "first"; call 5 opens "second" and call 6 is its write, which the kill stops
// before it runs.
TEST_F(FileCallTracerTest, ACutEndsTheProcessBeforeTheCallRuns) {
    const TracedRun run = Run(
        [&] {
            WriteThroughSystemCalls(Path("first"));
            WriteThroughSystemCalls(Path("second"));
        },
        {Injection::Action::Kill, 6, 0});
    EXPECT_TRUE(run.cut);
    EXPECT_EQ(run.signal, SIGKILL);
    ASSERT_EQ(run.calls.size(), 6u);
    EXPECT_EQ(run.calls.back().kind, FileCallKind::Write);
    EXPECT_EQ(lumotest::ReadFile(Path("first")), "abc");
    EXPECT_TRUE(fs::exists(Path("second")));
    // The open with O_TRUNC ran and made "second", but its write never did, so it is empty.
    EXPECT_EQ(fs::file_size(Path("second")), 0u);
}

// Writes "new" beside path and renames it over, flushing the file and its folder as asked.
void ReplaceFile(const std::string& path, bool flushFile, bool flushFolder) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::write(fd, "new", 3);
    if (flushFile) ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    if (flushFolder) {
        // Flushing the parent folder is what makes the rename last; without it the cases below
        // expect "old" back.
        const int folder = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    }
}

// A power cut at call 1000 lies past every call ReplaceFile makes, so nothing is injected during
// the run and what remains shows only what the flushes kept.
TEST_F(FileCallTracerTest, APowerCutTakesBackWhatWasNotOnDisk) {
    struct Case {
        bool flushFile;
        bool flushFolder;
        const char* after;
    } cases[] = {
        {false, false, "old"},  // the rename did not last
        {true, false, "old"},   // nor here: its folder was never flushed
        {false, true, ""},      // the name lasted, the bytes did not
        {true, true, "new"},
    };
    // Each case writes "old" anew first, so no case starts from the state another left behind.
    for (const Case& cut : cases) {
        SCOPED_TRACE(std::string("file flushed ") + (cut.flushFile ? "yes" : "no") +
                     ", folder flushed " + (cut.flushFolder ? "yes" : "no"));
        const std::string path = Path("library");
        lumotest::WriteFile(path, "old");
        const TracedRun run = Run([&] { ReplaceFile(path, cut.flushFile, cut.flushFolder); },
                                  {Injection::Action::PowerCut, 1000, 0});
        EXPECT_FALSE(run.injected);
        EXPECT_EQ(lumotest::ReadFile(path), cut.after);
        // Neither the temporary name nor the tracer's aside folder may remain after the cut is
        // applied.
        EXPECT_FALSE(fs::exists(path + ".new"));
        EXPECT_FALSE(fs::exists(dir / ".power-cut-aside"));
    }
}

// A file written without a name, flushed, then linked to a temporary name and renamed over the
// old one: the way the library writes. With the folder flushed, the new bytes last.
TEST_F(FileCallTracerTest, AnUnnamedFileFlushedAndNamedLastsAPowerCut) {
    const std::string path = Path("library");
    lumotest::WriteFile(path, "old");
    Run(
        [&] {
            // O_TMPFILE makes a file in dir with no name until the linkat below gives it one
            // through its /proc/self/fd entry.
            const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0644);
            ::write(fd, "new", 3);
            ::fsync(fd);
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, (path + ".tmp").c_str(), AT_SYMLINK_FOLLOW);
            ::close(fd);
            ::rename((path + ".tmp").c_str(), path.c_str());
            // This folder flush comes after both the link and the rename, so both names last and
            // no ".tmp" is left.
            const int top = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(top);
            ::close(top);
        },
        {Injection::Action::PowerCut, 1000, 0});
    EXPECT_EQ(lumotest::ReadFile(path), "new");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Order matters here: "gone" is removed before the folder flush, so its removal lasts, and "kept"
// is removed after it, so the cut brings it back.
TEST_F(FileCallTracerTest, APowerCutBringsBackARemovedNameAndTakesAwayAMadeFolder) {
    lumotest::WriteFile(Path("kept"), "kept");
    lumotest::WriteFile(Path("gone"), "gone");
    const TracedRun run = Run(
        [&] {
            fs::create_directory(Path("folder"));
            WriteThroughSystemCalls(Path("folder/inside"));
            ::unlink(Path("gone").c_str());
            const int top = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(top);
            ::close(top);
            ::unlink(Path("kept").c_str());
        },
        {Injection::Action::PowerCut, 1000, 0});
    EXPECT_FALSE(fs::exists(Path("gone")));
    EXPECT_EQ(lumotest::ReadFile(Path("kept")), "kept");
    // The folder's name lasted with the flush of its parent, its file's name did not.
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_FALSE(fs::exists(Path("folder/inside")));
}

}  // namespace
