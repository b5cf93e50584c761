// lumoctl killed at random moments while it changes the library: after every kill the library
// opens, holds the cards from before the change or after one of its saves (never a mix), and
// every edition file that a card names, or that an import has not taken in yet, is still there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library/FileUtil.h"
#include "library/LibraryFile.h"
#include "testing/ChildProcess.h"
#include "testing/EditionBuilder.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

using Urls = std::set<std::string>;

class KilledWhileSaving : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        fs::create_directories(dir / "lib/Books");
        fs::create_directories(dir / "incoming");
        std::ofstream(dir / "settings.ini")
            << "[Data Locations]\nLibraryDir=" << (dir / "lib").string()
            << "\nLibraryFile=library.lxl\nBookDir=" << (dir / "lib/Books").string() << "\n";
    }

    // An edition of its own identity in the incoming folder, about 1 MB, so that copying it
    // takes a moment to be killed in.
    std::string NewEdition() {
        const int n = next_++;
        lumotest::EditionBuilder edition;
        edition.entries = {
            {"info",
             "Title=Book " + std::to_string(n) + "\nAuthor=A\nusername=u\nurl=ebook:book-" +
                 std::to_string(n) + "\n",
             2},
            {"page0001.html", std::string(1024 * 1024, 'p')}};
        const std::string path =
            (dir / "incoming" / ("book-" + std::to_string(n) + ".lx")).string();
        edition.WriteTo(path);
        return path;
    }

    // Runs lumoctl and kills it after the delay; a run that ends first is left to end.
    void RunKilled(const std::vector<std::string>& arguments, std::chrono::microseconds delay) {
        std::vector<std::string> argv = {LUMOCTL_PATH, "--settings",
                                         (dir / "settings.ini").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        lumotest::ChildProcess child(argv);
        std::this_thread::sleep_for(delay);
        ::kill(child.Pid(), SIGKILL);
        child.Stop();
    }

    // The library's cards as their identities; fails the test when the file does not read.
    Urls Library() {
        const auto bytes = lumo::ReadWholeFile((dir / "lib/library.lxl").string());
        if (!bytes) return {};  // not written yet: the empty library
        LibraryContents contents;
        std::string error;
        EXPECT_TRUE(LoadLibrary(*bytes, contents, error)) << error;
        Urls urls;
        for (const CLXCard& card : contents.cards) {
            urls.insert(card.url);
            EXPECT_TRUE(fs::exists(card.storedPath)) << card.url << " lost " << card.storedPath;
        }
        return urls;
    }

    int next_ = 0;
    lumotest::PrivateDesktopFolders desktop_{dir.string()};
};

TEST_F(KilledWhileSaving, TheLibraryIsAlwaysOneOfItsSavedStatesAndNoEditionIsLost) {
    std::mt19937 random(20261213);
    Urls library;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto delay =
            std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 30000)(random));
        std::vector<Urls> allowed = {library};
        const int kind = library.size() < 4 ? 0 : std::uniform_int_distribution<int>(0, 2)(random);
        if (kind == 0) {
            // Each added file is saved on its own: every prefix of the list is a saved state.
            std::vector<std::string> arguments = {"library", "add"};
            Urls grown = library;
            for (int i = 0; i < 3; ++i) {
                arguments.push_back(NewEdition());
                grown.insert("ebook:book-" + std::to_string(next_ - 1));
                allowed.push_back(grown);
            }
            RunKilled(arguments, delay);
        } else if (kind == 1) {
            std::vector<std::string> arguments = {"library", "delete", "0", "1"};
            RunKilled(arguments, delay);
            // Which two cards went depends on the order; only the count is known.
            const Urls after = Library();
            EXPECT_TRUE(after == library || (after.size() + 2 == library.size() &&
                                             std::includes(library.begin(), library.end(),
                                                           after.begin(), after.end())));
            library = after;
            continue;
        } else {
            fs::create_directories(dir / "drop");
            std::vector<std::string> sources;
            Urls grown = library;
            for (int i = 0; i < 3; ++i) {
                const std::string made = NewEdition();
                const std::string source = (dir / "drop" / fs::path(made).filename()).string();
                fs::rename(made, source);
                sources.push_back(source);
                grown.insert("ebook:book-" + std::to_string(next_ - 1));
            }
            allowed.push_back(grown);
            RunKilled({"library", "import", (dir / "drop").string(), "--remove"}, delay);
            const Urls after = Library();
            // A source is gone only when the saved library holds its title.
            if (after != grown) {
                for (const std::string& source : sources) EXPECT_TRUE(fs::exists(source)) << source;
            }
            fs::remove_all(dir / "drop");
        }
        const Urls after = Library();
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), after), allowed.end())
            << "the library holds " << after.size() << " titles";
        library = after;
        if (HasFailure()) return;
    }
}

}  // namespace
