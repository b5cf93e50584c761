/*
 * Checks the startup helpers that read and fill the settings store: the first-start defaults,
 * which values already set survive them, finding the library file with an error code for each
 * failure, the serial-port and link-log lookups, and cutting a build version to three parts. Each
 * fixture test works on a store backed by settings.ini in the fixture's folder dir.
 */
#include "library/StartupSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/SettingsStore.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

class StartupSettingsTest : public lumotest::TempFolderTest {
protected:
    // Each call opens a new store object on the same settings.ini path, so a test that wants an
    // empty store per case must delete the file first, as LibraryLocationChecks does.
    CLXSettingsStore Store() { return CLXSettingsStore((dir / "settings.ini").string()); }
};

}  // namespace

TEST_F(StartupSettingsTest, FirstStartWritesTheServerDefaultsAndTheCurrentServer) {
    CLXSettingsStore settings = Store();
    // LibraryDir is written before the defaults because WriteStartupDefaults derives
    // SelfPublishingDir from it: dir/lib becomes dir/lib/SelfPublishing, as the last expectation
    // checks.
    settings.WriteString((dir / "lib").string(), "Data Locations", "LibraryDir");
    WriteStartupDefaults(settings);

    EXPECT_EQ(settings.StringOr("Registration", "Host"), kDefaultServerHost);
    EXPECT_EQ(settings.StringOr("Registration", "CurrentHost"), kDefaultServerHost);
    EXPECT_EQ(settings.StringOr("Registration", "Script"), "/lx_orva.cgi");
    EXPECT_EQ(settings.StringOr("Registration", "CurrentScript"), "/lx_orva.cgi");
    EXPECT_EQ(settings.StringOr("Registration", "KnownFirmwareVersion"), "001.024-RM-024-R");
    EXPECT_EQ(settings.StringOr("Online", "SupportUrl"), kDefaultSupportUrl);
    std::uint32_t number = 1;
    // ReadNumber reports success apart from the value, so each EXPECT_TRUE shows the key was
    // really written, not merely that the variable kept a value.
    EXPECT_TRUE(settings.ReadNumber("Registration", "CurrentPort", number));
    EXPECT_EQ(number, 80u);
    EXPECT_TRUE(settings.ReadNumber("Registration", "UseProxy", number));
    EXPECT_EQ(number, 0u);
    EXPECT_TRUE(settings.ReadNumber("SelfPublishing", "Counter", number));
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(settings.StringOr("Data Locations", "SelfPublishingDir"),
              (dir / "lib" / "SelfPublishing").string());
}

TEST_F(StartupSettingsTest, HandChangedValuesSurviveAndMissingCurrentHostFollowsHost) {
    CLXSettingsStore settings = Store();
    // Host is set by hand but CurrentHost is not, so the defaults must copy this Host into
    // CurrentHost instead of the default server host.
    settings.WriteString("books.example.org", "Registration", "Host");
    settings.WriteNumber(7, "SelfPublishing", "Counter");
    // A stale SelfPublishingDir is written to show that, unlike Host and Counter, it is replaced.
    settings.WriteString("/old/place", "Data Locations", "SelfPublishingDir");
    settings.WriteString((dir / "lib").string(), "Data Locations", "LibraryDir");
    WriteStartupDefaults(settings);

    EXPECT_EQ(settings.StringOr("Registration", "Host"), "books.example.org");
    EXPECT_EQ(settings.StringOr("Registration", "CurrentHost"), "books.example.org");
    std::uint32_t counter = 0;
    settings.ReadNumber("SelfPublishing", "Counter", counter);
    EXPECT_EQ(counter, 7u);
    // Always rewritten below the library folder.
    EXPECT_EQ(settings.StringOr("Data Locations", "SelfPublishingDir"),
              (dir / "lib" / "SelfPublishing").string());
}

TEST_F(StartupSettingsTest, LibraryLocationChecks) {
    fs::create_directories(dir / "lib");
    std::ofstream(dir / "plain-file") << "x";
    // Each case sets at most the two location keys; error is the code FindLibraryLocation must
    // report, 0 meaning the library was found.
    struct Case {
        const char* libraryDir;  // nullptr: value missing
        const char* libraryFile;
        unsigned error;
    };
    // A missing LibraryDir, a missing LibraryFile, and a folder that does not exist or is a plain
    // file each give their code, the last two the same one; only an existing folder with a file
    // name succeeds.
    const Case cases[] = {
        {nullptr, "library.lxl", 61462},   {"lib", nullptr, 61463},
        {"missing", "library.lxl", 61465}, {"plain-file", "library.lxl", 61465},
        {"lib", "library.lxl", 0},
    };
    for (const Case& c : cases) {
        // Removing settings.ini keeps the keys written by the previous case out of this one.
        fs::remove(dir / "settings.ini");
        CLXSettingsStore settings = Store();
        if (c.libraryDir)
            settings.WriteString((dir / c.libraryDir).string(), "Data Locations", "LibraryDir");
        if (c.libraryFile) settings.WriteString(c.libraryFile, "Data Locations", "LibraryFile");
        const LibraryLocation location = FindLibraryLocation(settings);
        // The streamed folder name tells which case failed.
        EXPECT_EQ(location.error, c.error) << (c.libraryDir ? c.libraryDir : "(none)");
        if (c.error == 0) {
            // The path joins LibraryDir and LibraryFile: dir/lib and library.lxl give
            // dir/lib/library.lxl.
            EXPECT_EQ(location.libraryPath, (dir / "lib" / "library.lxl").string());
        }
    }
}

TEST_F(StartupSettingsTest, SerialPortAndLinkLogSettings) {
    CLXSettingsStore settings = Store();
    EXPECT_FALSE(HasSerialPortSetting(settings));
    // An empty ComPort counts as no setting, just like a missing key.
    settings.WriteString("", "DataComm", "ComPort");
    EXPECT_FALSE(HasSerialPortSetting(settings));
    settings.WriteString("COM1", "DataComm", "ComPort");
    EXPECT_TRUE(HasSerialPortSetting(settings));

    // With no LOGFILE NAME key the path is the empty string.
    EXPECT_EQ(LinkLogPath(settings), "");
    settings.WriteString("/tmp/link.log", "LOGFILE", "NAME");
    EXPECT_EQ(LinkLogPath(settings), "/tmp/link.log");
}

TEST(ProductVersion, FirstThreePartsOfTheBuildVersion) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.0.0", "1.0.0"}, {"2.4.1.977", "2.4.1"}, {"3.1", ""}, {"", ""}, {"7", ""},
    };
    for (const auto& [build, product] : cases)
        EXPECT_EQ(ProductVersionFrom(build), product) << build;
    // The build's own version must therefore have at least three parts.
    EXPECT_FALSE(ProductVersion().empty());
}
