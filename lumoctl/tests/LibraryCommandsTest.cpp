/*
 * Runs the built lumoctl program through a shell inside a fresh temporary folder and checks its
 * exit codes, its output and the files it leaves behind. The LumoctlLibrary fixture points
 * XDG_DATA_HOME at dir/data, so the library, its Books folder and the Trash all live under that
 * folder. Pack makes editions with "edition pack", and most tests feed those editions to the
 * library commands. One test writes a library file directly with StoreLibrary and compares the
 * JSON listing, byte for byte, with DocumentOfCards. Other tests limit the shell's file size or
 * hold flock locks to make writes fail or wait.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testing/ChildProcess.h"
#include "testing/TempFolderTest.h"

#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "library/FileUtil.h"
#include "library/LXCard.h"
#include "library/LXCategory.h"
#include "library/LibraryFile.h"

namespace fs = std::filesystem;

namespace {

using lumotest::CommandRun;
using lumotest::RunCommand;

// Each test gets its own dir from TempFolderTest, so the settings file, the data folder and the
// editions start empty every time.
class LumoctlLibrary : public lumotest::TempFolderTest {
protected:
    // This page is the only content that Pack puts into an edition.
    void SetUp() override { std::ofstream(dir / "page.html") << "<html><body>Page</body></html>"; }
    // The arguments are pasted unchanged into a shell line, so callers must wrap paths in single
    // quotes themselves. LUMOCTL_PATH is a string literal joined at compile time between the
    // quotes around it.
    CommandRun lumoctl(const std::string& arguments) {
        return RunCommand("XDG_DATA_HOME='" + (dir / "data").string() +
                          "' '" LUMOCTL_PATH "' --settings '" + (dir / "settings.ini").string() +
                          "' " + arguments);
    }
    // Writes the edition to dir/name and returns that path. The extra options are not quoted, so
    // the shell splits them. The EXPECT lets the calling test go on, and its later checks then
    // show what is missing.
    std::string Pack(const std::string& name, const std::string& extra) {
        const std::string path = (dir / name).string();
        CommandRun run = lumoctl("edition pack -o '" + path + "' " + extra + " '" +
                                 (dir / "page.html").string() + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return path;
    }
    // The file that lumoctl keeps under XDG_DATA_HOME. Tests read its bytes or replace it directly
    // to check or set the library without going through lumoctl.
    std::string LibraryFile() const { return (dir / "data/lumoshelf/library.lxl").string(); }
};

// The cards as one JSON document, written as earlier versions of lumoctl wrote every listing.
std::string DocumentOfCards(const std::vector<CLXCard>& cards, const std::vector<int>& indexes) {
    // Entries follow the order of indexes, and each one records its position in the full card list
    // as "index". Search results can therefore be built from a subset.
    nlohmann::json document = nlohmann::json::array();
    for (const int index : indexes) {
        const CLXCard& card = cards[size_t(index)];
        nlohmann::json markups = nlohmann::json::array();
        for (const CLXMarkup& markup : card.markups)
            markups.push_back({{"version", markup.version},
                               {"kind", markup.kind},
                               {"path", markup.path},
                               {"titleOwner", markup.titleOwner},
                               {"readerId", markup.readerId}});
        document.push_back({{"title", card.title},
                            {"author", card.author},
                            {"isbn", card.isbn},
                            {"genre", card.genre},
                            {"username", card.username},
                            {"url", card.url},
                            {"version", card.version},
                            {"pubName", card.pubName},
                            {"periodicalName", card.periodicalName},
                            {"periodicalId", card.periodicalId},
                            {"type", card.type},
                            {"schema", card.schema},
                            {"presence", card.presence},
                            {"lastError", card.lastError},
                            {"fileSize", card.fileSize},
                            {"storedPath", card.storedPath},
                            {"sourcePath", card.sourcePath},
                            {"onReader", card.onReader},
                            {"altMagic", card.altMagic},
                            {"categories", card.categories},
                            {"markups", markups},
                            {"index", index}});
    }
    // Indent of 2, non-ASCII bytes kept as UTF-8 rather than escaped, and invalid UTF-8 replaced
    // with U+FFFD instead of throwing. An empty list dumps as "[]", so the result is "[]\n".
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

// Texts that JSON must escape or replace, and texts it takes as they are.
const char* const kAwkwardTexts[] = {
    "",
    "Plain Title 12",
    "A \"quoted\" \\ back\\slash",
    "tab\there\nline\r\x01\x1f\x7f end\b\f",
    "caf\xE9 na\xEFve \x80\x9f",                  // Windows-1252
    "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // UTF-8
    "cut short \xC3",
    "\xE2\x82 broken in the middle",
    "\xED\xA0\x80 surrogate, \xC0\xAF overlong, \xF8\x88\x80\x80\x80",
    "/books/a b/c.lx",
};

// Makes 2 * n cards, 20 for the ten texts. The field values, counts and numbers vary with the
// card's position, so every awkward text reaches every field.
std::vector<CLXCard> AwkwardCards() {
    std::vector<CLXCard> cards;
    const size_t n = std::size(kAwkwardTexts);
    for (size_t i = 0; i < 2 * n; ++i) {
        CLXCard card;
        std::string* fields[] = {&card.title,        &card.author,     &card.isbn,
                                 &card.genre,        &card.username,   &card.url,
                                 &card.version,      &card.pubName,    &card.periodicalName,
                                 &card.periodicalId, &card.storedPath, &card.sourcePath};
        // Card i gives field f the text (i + f) % n. For example, card 3 gets text 3 as its title
        // and text 4 as its author.
        for (size_t f = 0; f < std::size(fields); ++f) *fields[f] = kAwkwardTexts[(i + f) % n];
        // The rotation repeats every n cards, so card i and card i + n would otherwise share a
        // url.
        card.url += "#" + std::to_string(i);  // one identity each
        card.type = i % 3 == 0 ? CARD_PERIODICAL : CARD_EDITION;
        card.presence = i % 2 ? 1 : 2;
        card.lastError = std::uint32_t(i % 18);
        // Card 1 carries the largest 32-bit size to check that it survives storing and listing.
        // The other cards get i * 1000.
        card.fileSize = i == 1 ? 4294967295u : std::uint32_t(i * 1000);
        card.altMagic = i % 2;
        // Gives 0, 7, 14 or 21 categories. Past n the texts repeat: card 3 gets texts 0 to 9 twice
        // and then text 0 once more, so it holds duplicate categories.
        for (size_t c = 0; c < i % 4 * 7; ++c) card.categories.push_back(kAwkwardTexts[c % n]);
        // Gives 0, 1 or 2 markups, each with texts shifted from the card's own.
        for (size_t m = 0; m < i % 3; ++m) {
            CLXMarkup markup;
            markup.path = std::string("/r/") + kAwkwardTexts[(i + m) % n] + ".la";
            markup.kind = std::uint32_t(m + 1);
            markup.titleOwner = kAwkwardTexts[(i + m + 1) % n];
            markup.readerId = kAwkwardTexts[(i + m + 2) % n];
            card.markups.push_back(markup);
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

// Reads in binary so no bytes are translated. A file that cannot be opened yields an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LumoctlLibrary, PackAddListSearchAndDelete) {
    // Sets every text field that the later checks look for: url, username, genre and isbn.
    const std::string tale = Pack("tale.lx",
                                  "--title 'A Tale' --author Jane --url ebook:tale/1 "
                                  "--username alice --genre Fiction --isbn 9");
    // The periodical options make this edition differ in type from the tale.
    const std::string daily = Pack("daily.lx",
                                   "--title Daily --author Ed --periodical-name News "
                                   "--periodical-id N1");
    CommandRun info = lumoctl("edition info --json '" + tale + "'");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(nlohmann::json::parse(info.output)["url"], "ebook:tale/1");

    // Both files go in one call. The test then expects them listed in that order, tale first.
    CommandRun add = lumoctl("library add '" + tale + "' '" + daily + "'");
    ASSERT_EQ(add.exitCode, 0) << add.output;
    CommandRun list = lumoctl("library list --json");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    const auto cards = nlohmann::json::parse(list.output);
    ASSERT_EQ(cards.size(), 2u);
    // Checks every field of the listing, including the empty ones, not only those that were set.
    for (const char* field :
         {"index",    "title",    "author",     "isbn",           "genre",        "username",
          "url",      "version",  "pubName",    "periodicalName", "periodicalId", "type",
          "schema",   "presence", "lastError",  "fileSize",       "storedPath",   "sourcePath",
          "onReader", "altMagic", "categories", "markups"})
        EXPECT_TRUE(cards[0].contains(field)) << field;
    EXPECT_EQ(cards[1]["type"], 3);
    // The stored path is built under Books/<username>/, and the test expects the file name to come
    // from the url: ebook:tale/1 becomes tale-1.lx.
    EXPECT_EQ(cards[0]["storedPath"], (dir / "data/lumoshelf/Books/alice/tale-1.lx").string());

    // The keyword is given in upper case, yet it matches "A Tale", so the search ignores case.
    CommandRun search = lumoctl("library search --keyword TALE --json");
    ASSERT_EQ(search.exitCode, 0) << search.output;
    EXPECT_EQ(nlohmann::json::parse(search.output).size(), 1u);
    // The category is read from the listing rather than written here, so the test does not depend
    // on how categories are named.
    CommandRun byCategory = lumoctl("library search --category '" +
                                    cards[1]["categories"][0].get<std::string>() + "' --json");
    EXPECT_EQ(nlohmann::json::parse(byCategory.output)[0]["title"], "Daily");

    CommandRun categories = lumoctl("library categories --json");
    const auto tree = nlohmann::json::parse(categories.output);
    // The category tree has five entries at the top, with <All> first.
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0]["displayName"], "<All>");
    for (const char* field : {"id", "displayName", "fixed", "deleted", "children"})
        EXPECT_TRUE(tree[0].contains(field)) << field;

    // --keep-card moves the file to the trash under XDG_DATA_HOME and keeps the card, which is
    // then listed with presence 2.
    CommandRun remove = lumoctl("library delete 0 --keep-card");
    ASSERT_EQ(remove.exitCode, 0) << remove.output;
    EXPECT_EQ(remove.output, "moved " + cards[0]["storedPath"].get<std::string>() +
                                 " to the trash: " + (dir / "data/Trash/files/tale-1.lx").string() +
                                 "\n");
    const auto after = nlohmann::json::parse(lumoctl("library list --json").output);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["presence"], 2);
    EXPECT_FALSE(fs::exists(cards[0]["storedPath"].get<std::string>()));
    // Only two cards exist, so index 7 is out of range and the command must fail.
    EXPECT_NE(lumoctl("library delete 7").exitCode, 0);

    // Its file gone, the title is recopied without a question, and the library keeps that.
    CommandRun again = lumoctl("library add '" + tale + "'");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    const auto recopied = nlohmann::json::parse(lumoctl("library list --json").output);
    ASSERT_EQ(recopied.size(), 2u);
    // presence returns to 1 once the file has been copied back.
    EXPECT_EQ(recopied[0]["presence"], 1);
    EXPECT_TRUE(fs::exists(cards[0]["storedPath"].get<std::string>()));
}

// Where no trash takes the files, nothing is deleted unless --purge says for good.
TEST_F(LumoctlLibrary, DeletedFilesGoToTheTrashOrWithPurgeForGood) {
    // Two editions with distinct urls, so each becomes its own card.
    for (const char* name : {"a", "b"}) {
        const std::string edition =
            Pack(std::string(name) + ".lx",
                 std::string("--title ") + name + " --author A --url ebook:" + name);
        ASSERT_EQ(lumoctl("library add '" + edition + "'").exitCode, 0);
    }
    std::vector<std::string> stored;
    for (const auto& card : nlohmann::json::parse(lumoctl("library list --json").output))
        stored.push_back(card["storedPath"]);
    // A regular file where the Trash folder belongs, so lumoctl cannot create the trash folders.
    std::ofstream(dir / "data/Trash") << "not a folder";

    // The delete is refused with exit 1, and the checks below show that both the card list and the
    // file are left as they were.
    CommandRun refused = lumoctl("library delete 0");
    EXPECT_EQ(refused.exitCode, 1);
    // The trash that is a file is named with the reason it cannot take them.
    EXPECT_NE(refused.output.find("The trash cannot take the files"), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("Not a directory"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("Nothing was deleted"), std::string::npos) << refused.output;
    EXPECT_EQ(nlohmann::json::parse(lumoctl("library list --json").output).size(), 2u);
    EXPECT_TRUE(fs::exists(stored[0]));

    // --purge skips the trash, so the same broken Trash no longer stops the delete.
    CommandRun purged = lumoctl("library delete 0 --purge");
    ASSERT_EQ(purged.exitCode, 0) << purged.output;
    EXPECT_EQ(purged.output, "deleted " + stored[0] + " for good\n");
    EXPECT_FALSE(fs::exists(stored[0]));

    // With the blocking file gone, the trash can be created. The card for b is now index 0, which
    // shows that indexes are renumbered after a delete.
    fs::remove(dir / "data/Trash");
    CommandRun trashed = lumoctl("library delete 0");
    ASSERT_EQ(trashed.exitCode, 0) << trashed.output;
    EXPECT_EQ(trashed.output, "moved " + stored[1] + " to the trash: " +
                                  (dir / "data/Trash/files/b.lx").string() + "\n");
    // Each trashed file gets a .trashinfo record beside it in info, as the freedesktop trash
    // layout requires.
    EXPECT_TRUE(fs::exists(dir / "data/Trash/info/b.lx.trashinfo"));
    EXPECT_TRUE(nlohmann::json::parse(lumoctl("library list --json").output).empty());
}

// The listing is written card by card; its bytes are those of the whole document, for texts
// of every kind, and for no card at all.
TEST_F(LumoctlLibrary, JsonListingsAreTheDocumentOfTheirCardsByteForByte) {
    ASSERT_EQ(lumoctl("library list").exitCode, 0);  // the settings and the library's folder
    LibraryContents contents;
    contents.cards = AwkwardCards();
    // With a category tree the cards keep their categories as they are.
    CLXCategory allTitles;
    // This gives the tree a root category. The comment above ties the tree to cards keeping their
    // categories unchanged.
    allTitles.InitCategory(std::nullopt, 358, std::string(kAllCategoryId), true);
    CLXCategoryListNode* node = nullptr;
    AddCategory(contents.categories, allTitles, node);
    // The library is written directly, without lumoctl, so the cards can hold texts that no
    // edition would carry.
    ASSERT_TRUE(lumo::WriteFileAtomically(LibraryFile(), StoreLibrary(contents)));
    std::string error;
    // The cards are loaded back from the file, so the expected document uses the cards as the file
    // gives them, not as AwkwardCards built them.
    ASSERT_TRUE(LoadLibrary(Slurp(LibraryFile()), contents, error)) << error;
    const std::vector<CLXCard>& cards = contents.cards;

    // all lists every index. withCaf lists the cards where one of five text fields holds "caf" or
    // "Caf", which are the matches the test expects for the keyword search.
    std::vector<int> all(cards.size()), withCaf;
    for (size_t i = 0; i < cards.size(); ++i) {
        all[i] = int(i);
        for (const std::string* text : {&cards[i].title, &cards[i].author, &cards[i].pubName,
                                        &cards[i].periodicalName, &cards[i].username})
            if (text->find("caf") != std::string::npos || text->find("Caf") != std::string::npos) {
                withCaf.push_back(int(i));
                break;
            }
    }
    // The matches must be neither empty nor every card; otherwise the search comparison could not
    // tell filtering from listing everything.
    ASSERT_FALSE(withCaf.empty());
    ASSERT_LT(withCaf.size(), cards.size());
    CommandRun list = lumoctl("library list --json");
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output, DocumentOfCards(cards, all));
    // The mixed-case keyword matches both the Windows-1252 "caf" and the UTF-8 "Caf" texts.
    CommandRun search = lumoctl("library search --keyword cAF --json");
    ASSERT_EQ(search.exitCode, 0);
    EXPECT_EQ(search.output, DocumentOfCards(cards, withCaf));

    // With no cards at all, both commands must still print an empty JSON array.
    contents.cards.clear();
    ASSERT_TRUE(lumo::WriteFileAtomically(LibraryFile(), StoreLibrary(contents)));
    EXPECT_EQ(lumoctl("library list --json").output, "[]\n");
    EXPECT_EQ(lumoctl("library search --keyword x --json").output, "[]\n");
}

TEST_F(LumoctlLibrary, ErrorsCarryTheProgramsMessages) {
    // 400 bytes of 'x' are not an edition. Both commands below must pass on lumoctl's message.
    std::ofstream(dir / "bad.lx") << std::string(400, 'x');
    CommandRun info = lumoctl("edition info '" + (dir / "bad.lx").string() + "'");
    EXPECT_NE(info.exitCode, 0);
    EXPECT_NE(info.output.find("This file is not a valid Lumo eBook title file:"),
              std::string::npos)
        << info.output;
    CommandRun add = lumoctl("library add '" + (dir / "bad.lx").string() + "'");
    EXPECT_NE(add.exitCode, 0);
    EXPECT_NE(add.output.find("not a valid Lumo eBook title file"), std::string::npos)
        << add.output;
}

// --remove takes away only the editions that were imported; the text file in the same folder
// stays.
TEST_F(LumoctlLibrary, ImportWithRemoveEmptiesTheFolder) {
    fs::create_directories(dir / "drop");
    Pack("drop/one.lx", "--title One --author A --url ebook:one");
    std::ofstream(dir / "drop/keep.txt") << "other";
    CommandRun import = lumoctl("library import '" + (dir / "drop").string() + "' --remove");
    ASSERT_EQ(import.exitCode, 0) << import.output;
    EXPECT_FALSE(fs::exists(dir / "drop/one.lx"));
    EXPECT_TRUE(fs::exists(dir / "drop/keep.txt"));
    EXPECT_EQ(nlohmann::json::parse(lumoctl("library list --json").output).size(), 1u);
}

TEST_F(LumoctlLibrary, WritesNothingWhileTheLibraryIsOpenElsewhere) {
    const std::string one = Pack("one.lx", "--title One --author A --url ebook:one");
    // A first run creates the library file so that its bytes can be saved before the lock is
    // taken.
    ASSERT_EQ(lumoctl("library list").exitCode, 0);  // creates the library
    const std::string before = [&] {
        std::ifstream in(LibraryFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // The test takes the same lock file that lumoctl uses. LOCK_NB makes the test fail at once
    // instead of hanging if the lock is already held.
    int lock = ::open((LibraryFile() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    CommandRun add = lumoctl("library add '" + one + "'");
    // A write while the lock is held ends with exit 3. The list that follows shows that reading
    // still works.
    EXPECT_EQ(add.exitCode, 3);
    EXPECT_NE(add.output.find("open in another program"), std::string::npos) << add.output;
    EXPECT_EQ(lumoctl("library list").exitCode, 0);
    ::close(lock);
    // The locked run must not have changed a single byte of the library.
    std::ifstream in(LibraryFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              before);
    // Once the lock is released, the same add succeeds.
    EXPECT_EQ(lumoctl("library add '" + one + "'").exitCode, 0);
}

}  // namespace

namespace {

// --links with --levels 1 follows the link into more.html. The edition is added to the library at
// once and nothing is left in the SelfPublishing folder.
TEST_F(LumoctlLibrary, EditionMadeFromADocumentIsAddedToTheLibrary) {
    std::ofstream(dir / "book.html")
        << "<html><head><title>Made Here</title></head><body><p>Text <a href=\"more.html\">more"
           "</a></p></body></html>";
    std::ofstream(dir / "more.html") << "<p>More text</p>";
    CommandRun made = lumoctl("edition make '" + (dir / "book.html").string() +
                              "' --author Me --links --levels 1 --quiet");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_NE(made.output.find("added: Made Here"), std::string::npos) << made.output;
    const nlohmann::json cards = nlohmann::json::parse(lumoctl("library list --json").output);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]["author"], "Me");
    EXPECT_TRUE(fs::is_empty(dir / "data/lumoshelf/SelfPublishing"));

    // A missing document fails with exit 1 and lumoctl's message for a title that cannot be found.
    CommandRun missing = lumoctl("edition make '" + (dir / "gone.html").string() + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("The selected title cannot be found"), std::string::npos);
}

TEST_F(LumoctlLibrary, ManyBooksAreMadeAtOnceAndEachFailureIsNamed) {
    const std::string books = LUMOWRITER_BOOKS;
    // Only a PDF header, so this one document fails while the two epubs around it are still made.
    std::ofstream(dir / "paper.pdf") << "%PDF-1.4";
    CommandRun made = lumoctl("edition make '" + books + "/epub3.epub' '" +
                              (dir / "paper.pdf").string() + "' '" + books + "/epub2.epub'");
    // One failure among three gives exit 1, and the summary counts it.
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_NE(made.output.find("paper.pdf: It is a PDF document."), std::string::npos)
        << made.output;
    EXPECT_NE(made.output.find("1 of 3 documents could not be made into editions"),
              std::string::npos);
    const nlohmann::json cards = nlohmann::json::parse(lumoctl("library list --json").output);
    // The two epubs become two cards even though they share title, author and publisher.
    ASSERT_EQ(cards.size(), 2u);
    for (const auto& card : cards) {
        EXPECT_EQ(card["title"], "The Wasteland Road");
        EXPECT_EQ(card["author"], "Ann Author & Bob Writer");
        EXPECT_EQ(card["pubName"], "Harbour Press");
    }
    EXPECT_TRUE(fs::is_empty(dir / "data/lumoshelf/SelfPublishing"));
}

// A full disk, as far as lumoctl can tell: no file of its may grow at all.
TEST_F(LumoctlLibrary, AFullDiskFailsTheCommandAndLosesNothing) {
    // An edition built while there is room also stores where editions are built.
    ASSERT_EQ(lumoctl("edition make '" + (dir / "page.html").string() + "' --quiet").exitCode, 0);
    // Together with the edition made above, this gives three cards.
    std::vector<std::string> stored;
    for (const char* name : {"a", "b"}) {
        const std::string edition =
            Pack(std::string(name) + ".lx",
                 std::string("--title ") + name + " --author A --url ebook:" + name);
        ASSERT_EQ(lumoctl("library add '" + edition + "'").exitCode, 0);
    }
    for (const auto& card : nlohmann::json::parse(lumoctl("library list --json").output))
        stored.push_back(card["storedPath"]);
    const std::string before = [&] {
        std::ifstream in(LibraryFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // "ulimit -f 0" lets no file grow in the shell or in lumoctl. Ignoring SIGXFSZ makes writes
    // past that limit return an error instead of killing the process.
    const std::string fullDisk = "trap '' XFSZ; ulimit -f 0; ";

    CommandRun deleted = RunCommand(fullDisk + "XDG_DATA_HOME='" + (dir / "data").string() +
                                    "' '" LUMOCTL_PATH "' --settings '" +
                                    (dir / "settings.ini").string() + "' library delete 0 1 2");
    EXPECT_NE(deleted.exitCode, 0);
    EXPECT_NE(deleted.output.find("could not be saved"), std::string::npos) << deleted.output;
    for (const std::string& path : stored) EXPECT_TRUE(fs::exists(path)) << path;

    // Making an edition needs room too, so it fails with lumoctl's message for an error in
    // creating a title.
    CommandRun made = RunCommand(fullDisk + "XDG_DATA_HOME='" + (dir / "data").string() + "' '" +
                                 LUMOCTL_PATH + "' --settings '" + (dir / "settings.ini").string() +
                                 "' edition make '" + (dir / "page.html").string() + "' --quiet");
    EXPECT_NE(made.exitCode, 0);
    EXPECT_NE(made.output.find("Error in creating title"), std::string::npos) << made.output;

    // Neither failed command changed the library file, and all three cards still list.
    std::ifstream in(LibraryFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    EXPECT_EQ(nlohmann::json::parse(lumoctl("library list --json").output).size(), 3u);
}

TEST_F(LumoctlLibrary, SettingsAreReadAndChangedThroughThePreferencesChecks) {
    fs::create_directories(dir / "shelf");
    struct Case {
        std::string arguments;
        int exitCode;
        std::string said;
    };
    // Each case gives the arguments, the exit code and a text that the output must contain. An
    // empty text is found in any output, so those cases check only the exit code.
    const Case cases[] = {
        {"set 'Data Locations' BookDir '" + (dir / "shelf").string() + "'", 0,
         "The library's new place is used from the next start."},
        {"get 'Data Locations' BookDir", 0, (dir / "shelf").string()},
        {"set 'Data Locations' BookDir '" + (dir / "none").string() + "'", 1, "is not a folder"},
        {"set 'Data Locations' SelfPublishingDir /tmp", 1,
         "cannot be changed: it is always the SelfPublishing folder"},
        {"set SelfPublishing UploadURL 'http://books.example/up'", 0, ""},
        {"set SelfPublishing UploadURL 'mailto:me'", 1, "http:// or https://"},
        {"set 'My Section' 'Any Name' 'any value'", 0, ""},
        {"get 'My Section' 'Any Name'", 0, "any value"},
        {"get 'My Section' Missing", 1, "no value Missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandRun run = lumoctl("settings " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    // An exact match, unlike the find above, so the value must be printed with nothing but a
    // newline after it.
    EXPECT_EQ(lumoctl("settings get 'Data Locations' BookDir").output,
              (dir / "shelf").string() + "\n");
}

// Any user could once stop "settings set" for good with a lock on the settings folder.
TEST_F(LumoctlLibrary, ALockOnTheSettingsFolderHoldsUpNoWrite) {
    // A first set creates the settings file before the folder is locked.
    ASSERT_EQ(lumoctl("settings set S V 1").exitCode, 0);
    // The test holds an exclusive flock on the folder that contains the settings file while
    // lumoctl writes to it.
    const int folderLock = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folderLock, 0);
    ASSERT_EQ(::flock(folderLock, LOCK_EX), 0);
    // timeout(1) ends a command that waits, with 124.
    const CommandRun run = RunCommand("timeout 20 '" LUMOCTL_PATH "' --settings '" +
                                      (dir / "settings.ini").string() + "' settings set S V 2");
    ::close(folderLock);
    // Exit 0, not the 124 of timeout, shows that the write did not wait for the folder lock. The
    // get afterwards shows that the new value was stored.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lumoctl("settings get S V").output, "2\n");
}

}  // namespace
