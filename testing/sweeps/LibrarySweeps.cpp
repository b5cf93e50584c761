// The library commands as lumoctl runs them: adding a title, importing a folder, deleting a
// title to the trash.
#include <map>
#include <set>
#include <sstream>

#include "testing/TempFolder.h"
#include "testing/sweeps/SweepFixture.h"

namespace sweeps {
namespace {

using lumotest::SweepState;

// Options whose powerCutFolder is the sweep's folder, passed to every lumoctl run below; all other
// trace options keep their defaults.
lumotest::TraceOptions CutsIn(const fs::path& folder) {
    lumotest::TraceOptions options;
    options.powerCutFolder = folder.string();
    return options;
}

// The library's text in parts: each card (its line and its categories) with its markups, and
// the category lines.
struct LibraryParts {
    // Keyed by the card line, joined by a newline to the categories line when one follows it; the
    // value is the set of markup lines under that card. Two cards with the same key merge into one
    // entry.
    std::map<std::string, std::set<std::string>> cards;
    std::set<std::string> categories;
    // A "card " line starts a card, a "  categories" line re-keys it, and "  markup" lines join
    // it. Any other line ends the card and goes into categories, so that set holds every line
    // outside a card. For example, "card [Emma]", "  categories 3", "  markup a" give the key
    // "card [Emma]\n  categories 3" holding {"  markup a"}.
    explicit LibraryParts(const std::string& library) {
        std::istringstream lines(library);
        std::string line;
        std::string card;
        while (std::getline(lines, line)) {
            if (line.starts_with("card ")) {
                card = line;
                cards[card];
            } else if (line.starts_with("  categories") && !card.empty()) {
                // The markups gathered so far move to the new key, so a categories line that comes
                // after markup lines keeps them.
                auto markups = std::move(cards[card]);
                cards.erase(card);
                card += "\n" + line;
                cards[card] = std::move(markups);
            } else if (line.starts_with("  markup") && !card.empty()) {
                cards[card].insert(line);
            } else {
                // Clearing the card means a markup or categories line met after this one, with no
                // new card, lands in categories as a line of its own.
                card.clear();
                categories.insert(line);
            }
        }
    }
    // Every card of inner is here, with at least its markups, and every category line.
    bool Holds(const LibraryParts& inner) const {
        // std::includes works on the sorted sets: this card may have more markups than inner's,
        // never fewer. A card whose categories line changed has another key, so it counts as
        // missing.
        for (const auto& [card, markups] : inner.cards) {
            const auto found = cards.find(card);
            if (found == cards.end() || !std::includes(found->second.begin(), found->second.end(),
                                                       markups.begin(), markups.end()))
                return false;
        }
        // Lines outside cards are compared the same way: inner's must all be here, and extra ones
        // are allowed.
        return std::includes(categories.begin(), categories.end(), inner.categories.begin(),
                             inner.categories.end());
    }
    // Defaulted equality compares both containers whole; since maps and sets sort, the order of
    // cards in the text does not matter.
    bool operator==(const LibraryParts&) const = default;
};

// Three editions, two of them in one genre, plus a .la file and a .txt file; CheckImported only
// looks at the .lx ones.
void PrepareImport(const fs::path& folder) {
    PrepareLibrary(folder);
    lumotest::WriteFile(folder / "drop/walden.lx",
                        EditionBytes("Walden", "ebook:walden", "Essays"));
    lumotest::WriteFile(folder / "drop/leaves.lx",
                        EditionBytes("Leaves of Grass", "ebook:leaves", "Poetry"));
    lumotest::WriteFile(folder / "drop/odyssey.lx",
                        EditionBytes("Odyssey", "ebook:odyssey", "Poetry"));
    lumotest::WriteFile(folder / "drop/walden.la", "markups of walden.la " + std::string(80, 'w'));
    lumotest::WriteFile(folder / "drop/notes.txt", "not an edition");
}

}  // namespace

// Every card of before is still there, and every other one is one the import makes; an edition
// leaves the folder only once the library holds its title.
std::string CheckImported(const SweepState& before, const SweepState& after, const SweepState& now,
                          const std::string& drop) {
    // The state now must lie between before and after: it holds all of before, and after holds all
    // of it. The first message is a loss, the second something the finished import would not have
    // made.
    const LibraryParts is(now.library);
    if (!is.Holds(LibraryParts(before.library)))
        return "the import lost a card, a markup or a category of the library";
    if (!LibraryParts(after.library).Holds(is))
        return "the import made a card, a markup or a category that the whole import does not";
    // For each .lx file of before under drop that is gone now, its title must be a bracketed card
    // in the library. For example, if drop/walden.lx is gone, now.library must contain "[Walden]".
    for (const auto& [file, bytes] : before.files) {
        if (!file.starts_with(drop + "/") || !file.ends_with(".lx") || now.files.contains(file))
            continue;
        if (now.library.find("[" + EditionTitleOf(bytes) + "]") == std::string::npos)
            return file + " is gone, and the library has no card of it";
    }
    // An empty message means the state is acceptable; acceptableBetween below relies on that.
    return {};
}

// Exact equality of cards, markups and other lines, independent of the order of cards.
bool SameTitles(const SweepState& after, const SweepState& now) {
    return LibraryParts(after.library) == LibraryParts(now.library);
}

// Reads the first "Title=" up to the next newline; 6 is the length of "Title=".
// "Title=Walden\nAuthor=…" gives "Walden". With no newline after it, end is npos and substr takes
// the rest. No "Title=" gives an empty string.
std::string EditionTitleOf(const std::string& bytes) {
    const std::size_t title = bytes.find("Title=");
    if (title == std::string::npos) return {};
    const std::size_t end = bytes.find('\n', title);
    return bytes.substr(title + 6, end - title - 6);
}

std::vector<SweptOperation> LibraryOperations() {
    std::vector<SweptOperation> operations;

    SweptOperation add;
    add.name = "library add";
    add.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        lumotest::WriteFile(folder / "incoming/walden.lx",
                            EditionBytes("Walden", "ebook:walden", "Essays"));
    };
    // Adds the edition PrepareLibrary's fixture left in incoming.
    add.run = [](const fs::path& folder, const Injection& injection) {
        return RunLumoctl({"library", "add", (folder / "incoming/walden.lx").string()}, injection,
                          CutsIn(folder));
    };
    operations.push_back(add);

    SweptOperation folderImport;
    folderImport.name = "library import";
    folderImport.prepare = PrepareImport;
    folderImport.run = [](const fs::path& folder, const Injection& injection) {
        // The drop folder is imported with --remove.
        return RunLumoctl({"library", "import", (folder / "drop").string(), "--remove"}, injection,
                          CutsIn(folder));
    };
    // Only drop is listed here, the folder the import is given.
    folderImport.writableFolders = {"drop"};
    // check returns the message that describes the fault, while acceptableBetween runs the same
    // test and only asks whether it held.
    folderImport.check = [](const SweepState& before, const SweepState& after,
                            const SweepState& now) {
        return CheckImported(before, after, now, "drop");
    };
    folderImport.acceptableBetween = [](const SweepState& before, const SweepState& after,
                                        const SweepState& now) {
        return CheckImported(before, after, now, "drop").empty();
    };
    // After a completed import, a state counts as the same if it has the same cards, markups and
    // other lines in any order.
    folderImport.sameAsAfter = SameTitles;
    operations.push_back(folderImport);

    SweptOperation remove;
    remove.name = "library delete";
    remove.prepare = PrepareLibrary;
    remove.run = [](const fs::path& folder, const Injection& injection) {
        // Deletes card 0, the card PrepareLibrary gives the Favourites category.
        return RunLumoctl({"library", "delete", "0"}, injection, CutsIn(folder));
    };
    operations.push_back(remove);

    // Editions built from a page and from an EPUB book: the library gets the card and the whole
    // edition, or nothing and a message.
    SweptOperation html;
    html.name = "edition build from HTML";
    html.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        // A page with a title and a body padded with 3000 bytes.
        lumotest::WriteFile(folder / "incoming/walden.html",
                            "<html><head><title>Walden</title></head><body><h1>Walden</h1><p>" +
                                std::string(3000, 'w') + "</p></body></html>");
    };
    html.run = [](const fs::path& folder, const Injection& injection) {
        return RunLumoctl({"edition", "make", "--quiet", "--author", "Henry Thoreau",
                           (folder / "incoming/walden.html").string()},
                          injection, CutsIn(folder));
    };
    operations.push_back(html);

    SweptOperation epub;
    epub.name = "edition build from EPUB";
    epub.prepare = [](const fs::path& folder) {
        PrepareLibrary(folder);
        fs::create_directories(folder / "incoming");
        // copy_file throws if the book is missing, so the preparation fails rather than sweeping
        // without a source.
        fs::copy_file(LUMOWRITER_BOOKS "/epub3.epub", folder / "incoming/book.epub");
    };
    epub.run = [](const fs::path& folder, const Injection& injection) {
        return RunLumoctl({"edition", "make", "--quiet", (folder / "incoming/book.epub").string()},
                          injection, CutsIn(folder));
    };
    operations.push_back(epub);

    // Every operation here ends with the same next start, which opens the library in a fresh
    // child.
    for (SweptOperation& operation : operations) operation.nextStart = NextStart;
    return operations;
}

}  // namespace sweeps
