// Files the program writes beside the library: a font converted for the reader, and the settings.
#include "testing/ChildProcess.h"
#include "testing/sweeps/SweepFixture.h"

namespace sweeps {
namespace {

// A TrueType font of the Debian package the tests use.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

lumotest::TraceOptions CutsIn(const fs::path& folder) {
    lumotest::TraceOptions options;
    options.powerCutFolder = folder.string();
    return options;
}

}  // namespace

std::vector<SweptOperation> FileOperations() {
    std::vector<SweptOperation> operations;

    // A font converted again at another size over the one converted before.
    SweptOperation font;
    font.name = "font conversion";
    font.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        fs::create_directories(folder / "fonts");
        const lumotest::CommandRun made =
            lumotest::RunCommand(std::string(LUMOCTL_PATH) + " font convert " + kFont + " 10 " +
                                 (folder / "fonts/reader.lxf").string());
        if (made.exitCode != 0) throw std::runtime_error("no font to convert: " + made.output);
    };
    font.run = [](const fs::path& folder, const Injection& injection) {
        return RunLumoctl({"font", "convert", kFont, "12", (folder / "fonts/reader.lxf").string()},
                          injection, CutsIn(folder));
    };
    font.writableFolders = {"fonts"};
    operations.push_back(font);

    // A preference written as Edit > Preferences and lumoctl settings set write it.
    SweptOperation settings;
    settings.name = "settings write";
    settings.prepare = PrepareLibrary;
    settings.run = [](const fs::path& folder, const Injection& injection) {
        return RunLumoctl(
            {"settings", "set", "SelfPublishing", "UploadURL", "https://example.org/upload"},
            injection, CutsIn(folder));
    };
    operations.push_back(settings);

    for (SweptOperation& operation : operations) operation.nextStart = NextStart;
    return operations;
}

}  // namespace sweeps
