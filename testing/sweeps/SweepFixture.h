#pragma once

// What the swept operations share: the small library they start from, lumoctl run on it, the
// document opened on it in a child, and the next start.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/LXLibraryDoc.h"
#include "library/LibraryInterfaces.h"
#include "library/SettingsStore.h"
#include "testing/FaultSweep.h"

namespace sweeps {

namespace fs = std::filesystem;
using lumotest::Injection;
using lumotest::SweptOperation;
using lumotest::TracedRun;

// The reader whose markups the library holds, as the simulated reader names itself.
inline constexpr const char* kReaderId = "LUMOSIM-0001";

fs::path SettingsPath(const fs::path& folder);
fs::path BookFolder(const fs::path& folder);

// An edition of the fixture's kind: its info names it, genre and owner included.
std::string EditionBytes(const std::string& title, const std::string& url, const std::string& genre,
                         std::size_t pageBytes = 4000);

// The title an edition's info names.
std::string EditionTitleOf(const std::string& bytes);

// The settings, and a library of three titles in two genres, a category of the user's own that
// holds one of them, and markups: two of the library's own, one fetched from the reader; after
// them as many more titles (every third with a markup) as SetMoreTitles asked for.
void PrepareLibrary(const fs::path& folder);
// The night sweep's larger libraries.
void SetMoreTitles(int count);

// Messages go to the standard error stream, where the sweep reads what the user was told; all
// but those for information count as failures. Questions are answered no.
class ConsoleUI : public ILXLibraryUI {
public:
    void ShowMessage(const std::string& caption, const std::string& text, Icon icon) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void UpdateAllViews(int hint, const CLXCard* card) override;
    int failures = 0;
};

// The settings and the document opened on the folder's library, as the program has them.
struct OpenDocument {
    explicit OpenDocument(const fs::path& folder);
    CLXSettingsStore settings;
    ConsoleUI ui;
    CLXLibraryDoc doc;
    bool opened = false;
};

// Runs work on the document in a traced child: set-up first, then the counted part, whose
// result is the child's exit code (true for 0). The document opens before counting.
TracedRun RunOnDocument(const fs::path& folder, const Injection& injection,
                        const std::function<int(OpenDocument&)>& work,
                        const std::function<void(OpenDocument&)>& setUp = nullptr);

// lumoctl with the folder's settings, traced from its start.
TracedRun RunLumoctl(const std::vector<std::string>& arguments, const Injection& injection,
                     const lumotest::TraceOptions& options = {});

// The program's next start: the library opens (and takes in the auto-add folder).
TracedRun NextStart(const fs::path& folder);

// The states an import may leave: the library before with a part of the imported titles, whose
// sources (in the folder drop) go only once the library holds them.
std::string CheckImported(const lumotest::SweepState& before, const lumotest::SweepState& after,
                          const lumotest::SweepState& now, const std::string& drop);
// The titles and categories of after, in any order.
bool SameTitles(const lumotest::SweepState& after, const lumotest::SweepState& now);

// The operations, by the part of the program they belong to.
std::vector<SweptOperation> LibraryOperations();
std::vector<SweptOperation> DocumentOperations();
std::vector<SweptOperation> ReaderOperations();
std::vector<SweptOperation> FileOperations();

}  // namespace sweeps
