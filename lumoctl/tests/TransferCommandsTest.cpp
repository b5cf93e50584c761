// lumoctl device send, titles and sync, run as the program, against a simulated reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "lumosim/Simulator.h"
#include "testing/ChildProcess.h"
#include "testing/EditionBuilder.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;
using namespace lumotest;

namespace {

// Each test gets a simulated reader whose storage is dir/flash, plus a settings file that points
// the program at a library under dir/lib and at the reader's device path.
class TransferCommands : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        fs::create_directories(dir / "flash");
        // The titles test puts the library's own copy of the edition in this folder.
        fs::create_directories(dir / "lib/Books/reader");
        lumosim::SimulatorOptions options;
        options.flash = dir / "flash";
        // The sync output names the reader by this identifier, and the fetched markup is stored in
        // a library folder of the same name.
        options.identifier = "CTL-READER";
        reader = std::make_unique<lumosim::Simulator>(options);
        reader->Start();
        // The settings are written only after the reader exists, because ComPort is taken from its
        // DevicePath().
        std::ofstream(dir / "settings.ini")
            << "[Data Locations]\nLibraryDir=" << (dir / "lib").string()
            << "\nLibraryFile=library.lxl\nBookDir=" << (dir / "lib/Books").string()
            << "\n[DataComm]\nComPort=" << reader->DevicePath() << "\nBaud=31\n";
    }
    void TearDown() override {
        // The simulator is destroyed before the folder holding its flash storage is removed.
        reader.reset();
        fs::remove_all(dir);
    }

    // Runs the program as a shell command. The settings path is quoted so that a temporary folder
    // with spaces in its name still works.
    CommandRun Lumoctl(const std::string& arguments) {
        return RunCommand(std::string(LUMOCTL_PATH) + " --settings '" +
                          (dir / "settings.ini").string() + "' " + arguments);
    }

    // The package title becomes "<name> the Book", which the send output echoes. The 100 bytes of
    // trailing padding let the tests tell a trimmed transfer from a whole one.
    static std::string Edition(const std::string& name) {
        EditionBuilder edition;
        edition.entries = {
            {"info", "Title=" + name + "\nurl=ebook:" + name + "\nusername=reader\n", 2},
            {"package.opf", PackageXml(name + " the Book")}};
        edition.trailingPadding = 100;
        return edition.Build();
    }
    std::unique_ptr<lumosim::Simulator> reader;
};

TEST_F(TransferCommands, SendRunsAJobOfEditionsAndPackages) {
    lumotest::WriteFile(dir / "moby.lx", Edition("moby"));
    // The package magic makes this file a package, and the send output lists kernel.bin inside it
    // as Firmware.
    EditionBuilder package;
    package.magic = kPackageMagic;
    package.entries = {{"kernel.bin", SystemImage(1, "kernel")}, {"wait", "1"}};
    package.WriteTo(dir / "update.lx");

    const CommandRun run = Lumoctl("device send '" + (dir / "moby.lx").string() + "' '" +
                                   (dir / "update.lx").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("moby.lx (moby the Book)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kernel.bin (Firmware)"), std::string::npos) << run.output;
    const std::string sent = lumotest::ReadFile(dir / "flash/moby.lx");
    // A plain send stores the edition without its 100 padding bytes, so the expected file is the
    // built edition minus its last 100 bytes.
    EXPECT_EQ(sent, Edition("moby").substr(0, Edition("moby").size() - 100));
    EXPECT_EQ(lumotest::ReadFile(dir / "flash/kernel.bin"), SystemImage(1, "kernel"));

    // A path that does not exist must end the command with a non-zero code and a message.
    const CommandRun missing = Lumoctl("device send '" + (dir / "gone.lx").string() + "'");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("does not exist on your hard disk"), std::string::npos);
}

TEST_F(TransferCommands, SendAsNamesTheReadersFileAndSendsItWhole) {
    lumotest::WriteFile(dir / "moby.lx", Edition("moby"));

    const CommandRun run =
        Lumoctl("device send --as renamed.lx '" + (dir / "moby.lx").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // With --as, the reader's copy keeps the padding, byte for byte.
    EXPECT_EQ(lumotest::ReadFile(dir / "flash/renamed.lx"), Edition("moby"));

    // --as with two files is refused, because it can name only one file.
    const CommandRun two = Lumoctl("device send --as x.lx '" + (dir / "moby.lx").string() + "' '" +
                                   (dir / "moby.lx").string() + "'");
    EXPECT_NE(two.exitCode, 0);
    EXPECT_NE(two.output.find("exactly one file"), std::string::npos) << two.output;
}

TEST_F(TransferCommands, TitlesPrintsTheReadersListAndSyncReadsItIntoTheLibrary) {
    lumotest::WriteFile(dir / "flash/moby.lx", Edition("moby"));
    lumotest::WriteFile(dir / "lib/Books/reader/moby.lx", Edition("moby"));
    std::ofstream(dir / "flash/moby.lh") << "highlights";

    const CommandRun titles = Lumoctl("device titles --json");
    ASSERT_EQ(titles.exitCode, 0) << titles.output;
    // Only moby.lh was put in the flash, so lh is true and la is false.
    const auto list = nlohmann::json::parse(titles.output)["titles"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["filename"], "moby.lx");
    EXPECT_EQ(list[0]["url"], "ebook:moby");
    EXPECT_EQ(list[0]["lh"], true);
    EXPECT_EQ(list[0]["la"], false);

    // Without --yes, sync still ends with code 0 but reports that nothing was read.
    const CommandRun unanswered = Lumoctl("device sync");
    EXPECT_EQ(unanswered.exitCode, 0);
    EXPECT_NE(unanswered.output.find("not read"), std::string::npos) << unanswered.output;

    const CommandRun sync = Lumoctl("device sync --yes");
    ASSERT_EQ(sync.exitCode, 0) << sync.output;
    EXPECT_NE(sync.output.find("1 title of the library is on reader CTL-READER"),
              std::string::npos)
        << sync.output;
    EXPECT_NE(sync.output.find("1 of 1 markup file fetched, 1 attached"), std::string::npos)
        << sync.output;
    // The fetched markup lands in the library folder named after the reader's identifier.
    EXPECT_EQ(lumotest::ReadFile(dir / "lib/Books/CTL-READER/moby.lh"), "highlights");
}

}  // namespace
