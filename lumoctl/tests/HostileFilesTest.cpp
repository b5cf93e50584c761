// Broken and hostile files handed to the program's readers through lumoctl: editions, library
// and settings files, fonts and reader software from the user; status files and title lists
// from the reader. Each ends with a clear message and exit code, and no file is changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// Each test starts from a library holding one good edition, built and added through lumoctl
// itself, with its bytes kept for making broken copies.
class HostileFiles : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        fs::create_directories(dir / "lib/Books");
        fs::create_directories(dir / "flash");
        Write("settings.ini",
              "[Data Locations]\nLibraryDir=" + (dir / "lib").string() +
                  "\nLibraryFile=library.lxl\nBookDir=" + (dir / "lib/Books").string() + "\n");
        Write("page.html", "<p>A page</p>");
        ASSERT_EQ(Lumoctl("edition pack -o good.lx --title Good --author A --url ebook:good "
                          "page.html")
                      .exitCode,
                  0);
        ASSERT_EQ(Lumoctl("library add good.lx").exitCode, 0);
        good = lumotest::ReadFile(dir / "good.lx");
    }

    // Runs lumoctl from dir, so the relative file names in the cases point into the test folder.
    lumotest::CommandRun Lumoctl(const std::string& arguments,
                                 const std::string& settings = "settings.ini") {
        return lumotest::RunCommand("cd '" + dir.string() + "' && '" LUMOCTL_PATH "' --settings '" +
                                    settings + "' " + arguments);
    }

    // A simulated reader on dir/tty with these options, for the commands that talk to one.
    void StartReader(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {LUMOSIM_PATH, "--flash", (dir / "flash").string(),
                                         "--link", (dir / "tty").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        reader = std::make_unique<lumotest::ChildProcess>(argv);
        // Waits for the simulator's first line before returning, so a command does not reach for
        // the link too early.
        reader->ReadLine();
    }

    // The good edition with its info entry claiming length bytes.
    std::string WithInfoLength(std::uint32_t length) const {
        // Reads the table offset at byte 24 and the entry count at that offset; entries of 44
        // bytes follow from offset+4, and each with bit 2 of its flags at +40 gets length written
        // at +32. Entry 1 lies at offset+48.
        std::string bytes = good;
        const std::uint32_t toc = lumotest::Le32(bytes, 24);
        for (std::uint32_t i = 0; i < lumotest::Le32(bytes, toc); ++i) {
            const std::size_t entry = toc + 4 + i * 44;
            if (lumotest::Le32(bytes, entry + 40) & 2) lumotest::PutLe32(bytes, entry + 32, length);
        }
        return bytes;
    }

    std::string good;
    std::unique_ptr<lumotest::ChildProcess> reader;
};

TEST_F(HostileFiles, EachEndsWithAClearMessageAndChangesNothing) {
    // One hostile input: what is written, the command run on it, the text the output must hold,
    // simulator options when a reader is needed, and the settings file to use.
    struct Case {
        const char* what;
        std::function<void()> make;  // writes the hostile file
        std::string command;
        std::string message;                   // what the output must say
        std::vector<std::string> reader = {};  // lumosim's options, when a reader is needed
        std::string settings = "settings.ini";
    };
    const std::string library = "lib/library.lxl";
    // The good library's bytes, restored after each case so a case starts from the same library.
    const std::string libraryBytes = lumotest::ReadFile(dir / library);
    const Case cases[] = {
        {"edition cut short", [&] { Write("bad.lx", good.substr(0, 100)); }, "library add bad.lx",
         "Can't read title header"},
        {"edition of another kind", [&] { Write("bad.lx", std::string(400, 'x')); },
         "edition info bad.lx", "not a valid Lumo eBook title file"},
        {"edition whose info entry claims 1.5 GB",
         [&] {
             Write("bad.lx", WithInfoLength(1500000000));
             // Truncating extends the file sparsely to 1.6 GB, so the claimed 1.5 GB lies within
             // the file.
             ASSERT_EQ(::truncate((dir / "bad.lx").c_str(), 1600000000), 0);
         },
         "library add bad.lx", "Error when reading the INI file information"},
        {"library file cut short", [&] { Write(library, libraryBytes.substr(0, 20)); },
         "library list", "cannot open the library"},
        {"library file counting billions of cards",
         [&] { Write(library, std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6)); }, "library list",
         "cannot open the library"},
        {"settings file of 17 MB",
         [&] { Write("big.ini", "[Data Locations]\nLibraryDir=" + std::string(17 << 20, 'x')); },
         "library list",
         "Library Directory was not found",
         {},
         "big.ini"},
        {"font cut short",
         [&] {
             Write("bad.ttf", std::string("\0\1\0\0\0\x0c", 6) + std::string(200, '\0'));
             Write("old.lxf", "the font of last week");
         },
         "font convert bad.ttf 12 old.lxf", "could not convert bad.ttf"},
        {"reader software cut short",
         [&] {
             ASSERT_EQ(
                 Lumoctl("package make -o pkg.lx --version 001.030 kernel=page.html").exitCode, 0);
             Write("bad.lx", lumotest::ReadFile(dir / "pkg.lx").substr(0, 400));
         },
         "--port tty device send bad.lx",
         "EB_ERR_CANT_ACCESS_LOCAL_FILE",
         {"--id", "R1"}},
        {"title list cut in a line",
         [&] { Write("titles", "TITLECOUNT=5\r\nTitle0=filename=\"a.lx\" title=\"A"); },
         "--port tty device titles",
         "title line of the reader's list could not be read",
         {"--title-list", (dir / "titles").string()}},
    };
    // The files a case may touch, by their size and first bytes (an edition may be sparse).
    const auto fingerprint = [&] {
        // Size and the first 4096 bytes of each file a case may touch; a file that is absent
        // prints as size 0 with no bytes.
        std::vector<std::string> prints;
        for (const std::string& name : {library, std::string("bad.lx"), std::string("big.ini"),
                                        std::string("old.lxf"), std::string("settings.ini")}) {
            std::error_code error;
            const auto size = fs::file_size(dir / name, error);
            std::string head(error ? 0 : std::min<std::uintmax_t>(size, 4096), '\0');
            std::ifstream(dir / name, std::ios::binary).read(head.data(), head.size());
            prints.push_back(name + ":" + std::to_string(error ? 0 : size) + ":" + head);
        }
        return prints;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::vector<std::string> before = fingerprint();
        // A reader is started only for cases that list simulator options.
        if (!c.reader.empty()) StartReader(c.reader);
        const lumotest::CommandRun run = Lumoctl(c.command, c.settings);
        // Resetting stops the simulator before the next case, which may start its own.
        reader.reset();
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Files must be byte for byte as before the command, as far as the fingerprint sees them.
        EXPECT_EQ(fingerprint(), before);
        // The library is restored and bad.lx removed, so one case's file does not reach the next.
        Write(library, libraryBytes);
        fs::remove(dir / "bad.lx");
    }
    // old.lxf is written only in the font case and must still hold its old text after the failed
    // conversion.
    EXPECT_EQ(lumotest::ReadFile(dir / "old.lxf"), "the font of last week");
}

// What a reader sends that makes no sense is read as far as it goes.
TEST_F(HostileFiles, AStatusFileOfNoiseReadsAsNoValues) {
    std::string noise(3000, '\0');
    // Fills 3000 bytes with a spread of values from 0 to 250.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
    Write("status", noise);
    StartReader({"--status-file", (dir / "status").string()});
    const lumotest::CommandRun run = Lumoctl("--port tty device status");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // A status of noise still succeeds, with an empty device identifier.
    EXPECT_NE(run.output.find("deviceId: \n"), std::string::npos) << run.output;
}

}  // namespace
