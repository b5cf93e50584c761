/*
 * Tests CLXCard against editions packed by lumowriter in a temporary folder. The tests cover
 * reading the info entry and its defaults, the error code for each way an edition can be damaged,
 * the file name built from the url or ISBN, and copying an edition into the book directory named
 * by a CLXSettingsStore. The damage cases patch a good packed edition at fixed offsets. Error
 * checks compare both the return value and lastError, and MessageForCardError is checked for its
 * caption and text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "EditionFixture.h"
#include "library/LXCard.h"
#include "library/LXCardErrors.h"
#include "library/SettingsStore.h"

namespace {

// The full set of info keys the reader maps to card fields; index 3 is the username, which the
// owner tests replace.
const lumowriter::EditionInfo kFullInfo = {{"Title", "A Tale"},       {"Author", "Jane Doe"},
                                           {"ISBN", "978"},           {"username", "alice"},
                                           {"url", "ebook:tale/1"},   {"version", "3"},
                                           {"pub_name", "Pub House"}, {"genre", "Fiction"}};

TEST(CardEdition, ReadsTheInfoEntry) {
    lumotest::TempFolder folder;
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(MakeEdition(folder / "a.lx", kFullInfo)), 0);
    EXPECT_EQ(card.title, "A Tale");
    EXPECT_EQ(card.author, "Jane Doe");
    EXPECT_EQ(card.isbn, "978");
    EXPECT_EQ(card.username, "alice");
    EXPECT_EQ(card.url, "ebook:tale/1");
    EXPECT_EQ(card.version, "3");
    EXPECT_EQ(card.pubName, "Pub House");
    EXPECT_EQ(card.genre, "Fiction");
    EXPECT_EQ(card.type, CARD_EDITION);
    EXPECT_EQ(card.sourcePath, folder / "a.lx");
    EXPECT_EQ(card.fileSize, std::filesystem::file_size(folder / "a.lx"));
    // A regular magic leaves altMagic at 0.
    EXPECT_EQ(card.altMagic, 0u);
}

TEST(CardEdition, DefaultsAndPeriodicals) {
    lumotest::TempFolder folder;
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(MakeEdition(
                  folder / "a.lx",
                  {{"ISBN", "123"}, {"PERIODICAL_ID", "P7"}, {"PERIODICAL_NAME", "Daily"}})),
              0);
    // With no username or url, the card takes "[none]" and an ad hoc url built from the ISBN,
    // which also names the file; a PERIODICAL_ID makes the card a periodical.
    EXPECT_EQ(card.username, "[none]");
    EXPECT_EQ(card.url, "ebook:adhoc-123");
    std::string name;
    EXPECT_EQ(card.EditionFileName(name), 0);
    EXPECT_EQ(name, "adhoc-123.lx");
    EXPECT_EQ(card.type, CARD_PERIODICAL);
    EXPECT_EQ(card.periodicalName, "Daily");
    // SetType rejects 0 and 4 but accepts CARD_READER_ONLY.
    EXPECT_EQ(card.SetType(0), CARD_ERR_INTERNAL);
    EXPECT_EQ(card.SetType(4), CARD_ERR_INTERNAL);
    EXPECT_EQ(card.SetType(CARD_READER_ONLY), 0);
    EXPECT_EQ(card.type, CARD_READER_ONLY);
}

// Damaged editions: each case patches a good edition and expects one card error.
TEST(CardEdition, DamagedEditionsGiveTheirErrors) {
    lumotest::TempFolder folder;
    std::string good;
    {
        lumowriter::EditionLayout layout;
        layout.info = kFullInfo;
        std::string error;
        ASSERT_TRUE(lumowriter::PackEdition(layout, good, error));
    }
    // The table of contents count sits at offset 296 of a packed edition, and the first entry
    // starts right after it. The cases patch that entry's info length at +32, its info offset at
    // +36 and its flag at +40; offset 24 holds where the table lies, and byte 4 holds the format.
    const size_t toc = 296;
    const size_t info = toc + 4;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        int error;
    } cases[] = {
        {"short header", [](std::string& b) { b.resize(200); }, CARD_ERR_HEADER_SHORT},
        {"bad magic", [](std::string& b) { Put32(b, 0, 0x12345678); }, CARD_ERR_BAD_MAGIC},
        {"format 3", [](std::string& b) { b[4] = 3; }, CARD_ERR_VERSION},
        {"toc past end", [](std::string& b) { Put32(b, 24, 0xFFFFFF00); }, CARD_ERR_COUNT_SHORT},
        {"count past end",
         [=](std::string& b) {
             // A count of 0xFFFFFFFF with the flag cleared makes the reader walk entry after entry
             // until the file, cut 10 bytes past info + 44, runs out.
             Put32(b, toc, 0xFFFFFFFF);
             Put32(b, info + 40, 0);  // no info flag, so the reader walks on past the end
             b.resize(info + 44 + 10);
         },
         CARD_ERR_ENTRY_SHORT},
        {"huge info length", [=](std::string& b) { Put32(b, info + 32, 0xFFFFFFF0); },
         CARD_ERR_INFO_SHORT},
        {"info offset past end", [=](std::string& b) { Put32(b, info + 36, 0x7FFFFFFF); },
         CARD_ERR_INFO_SHORT},
    };
    // Each case starts from a fresh copy of the good edition, so the damage never accumulates.
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        lumotest::WriteFile(folder / "bad.lx", bytes);
        CLXCard card;
        EXPECT_EQ(card.ReadFromEdition(folder / "bad.lx"), c.error) << c.name;
        EXPECT_EQ(card.lastError, static_cast<std::uint32_t>(c.error)) << c.name;
    }
    // A sparse file of 1.5 GB that takes a few KB on disk: its info entry claims all of it.
    {
        // The 1,500,000,000-byte info length is backed by real file length once truncate extends
        // the file, yet the read still fails with CARD_ERR_INFO_SHORT. So the refusal does not
        // depend on the file being short.
        std::string bytes = good;
        Put32(bytes, info + 32, 1500000000);
        Put32(bytes, info + 36, static_cast<std::uint32_t>(bytes.size()));
        lumotest::WriteFile(folder / "sparse.lx", bytes);
        ASSERT_EQ(::truncate((folder / "sparse.lx").c_str(), 1500000000 + bytes.size()), 0);
        CLXCard card;
        EXPECT_EQ(card.ReadFromEdition(folder / "sparse.lx"), CARD_ERR_INFO_SHORT);
    }
    CLXCard missing;
    EXPECT_EQ(missing.ReadFromEdition(folder / "none.lx"), CARD_ERR_OPEN);
    // The message names the file and the system's reason.
    EXPECT_EQ(MessageForCardError(missing).text,
              "Error when opening specified title file:  " + (folder / "none.lx") +
                  ": No such file or directory");
    EXPECT_EQ(MessageForCardError(missing).caption, "New Title");
}

TEST(CardEdition, InfoEntryChoiceAndSecondMagic) {
    lumotest::TempFolder folder;
    lumowriter::EditionLayout layout;
    layout.contents.push_back({"first", "Title=Wrong\r\n", lumowriter::kEntryContent});
    layout.contents.push_back({"last", "Title=From last entry\r\n", lumowriter::kEntryContent});
    std::string bytes, error;
    ASSERT_TRUE(lumowriter::PackEdition(layout, bytes, error));
    const size_t entries = 296 + 4;
    // With the first entry unflagged and no other info entry, the title comes from the last entry
    // read, not from the first content entry.
    Put32(bytes, entries + 40, lumowriter::kEntryContent);  // the info entry loses its flag
    lumotest::WriteFile(folder / "noflag.lx", bytes);
    CLXCard card;
    ASSERT_EQ(card.ReadFromEdition(folder / "noflag.lx"), 0);
    EXPECT_EQ(card.title, "From last entry");

    Put32(bytes, 296, 0);  // a count of 0 still reads one entry
    lumotest::WriteFile(folder / "zero.lx", bytes);
    CLXCard zero;
    ASSERT_EQ(zero.ReadFromEdition(folder / "zero.lx"), 0);
    // The one entry read is the unflagged first one, which holds no Title, so the title stays
    // empty.
    EXPECT_EQ(zero.title, "");

    // Under kEditionAltMagic a format byte of 9 is accepted, where format 3 under the regular
    // magic was refused; altMagic notes which magic was seen.
    Put32(bytes, 0, kEditionAltMagic);
    bytes[4] = 9;
    lumotest::WriteFile(folder / "alt.lx", bytes);
    CLXCard alt;
    ASSERT_EQ(alt.ReadFromEdition(folder / "alt.lx"), 0);
    EXPECT_EQ(alt.altMagic, 1u);
}

TEST(CardEdition, EditionFileNames) {
    // After "ebook:", each of '/', ':', '*', '?', '"', '|', '<', '>' and tab becomes '-'. An empty
    // url falls back to "adhoc-" plus the ISBN, and a url without a colon gives CARD_ERR_BAD_URL.
    struct Case {
        const char* url;
        const char* isbn;
        int error;
        const char* name;
    } cases[] = {{"ebook:abc/def", "", 0, "abc-def.lx"},
                 {"ebook:a:b*c?\"d\"|<>", "", 0, "a-b-c--d----.lx"},
                 {"", "42", 0, "adhoc-42.lx"},
                 {"no-colon", "", CARD_ERR_BAD_URL, ""},
                 {"ebook:tab\there", "", 0, "tab-here.lx"}};
    for (const Case& c : cases) {
        CLXCard card;
        card.url = c.url;
        card.isbn = c.isbn;
        std::string name;
        EXPECT_EQ(card.EditionFileName(name), c.error) << c.url;
        // The name is compared only on success; its value after an error is not checked.
        if (c.error == 0) {
            EXPECT_EQ(name, c.name) << c.url;
        }
    }
}

class CardBookDir : public ::testing::Test {
protected:
    // Each test gets a Books folder registered as BookDir in the Data Locations section of its own
    // settings file.
    void SetUp() override {
        std::filesystem::create_directories(folder / "Books");
        settings.WriteString(folder / "Books", "Data Locations", "BookDir");
    }
    CLXCard ReadCard(const std::string& name, lumowriter::EditionInfo info) {
        CLXCard card;
        EXPECT_EQ(card.ReadFromEdition(MakeEdition(folder / name, info)), 0);
        return card;
    }
    lumotest::TempFolder folder;
    CLXSettingsStore settings{folder / "settings.ini"};
};

TEST_F(CardBookDir, CopiesIntoTheOwnersFolder) {
    CLXCard card = ReadCard("in/a.lx", kFullInfo);
    ASSERT_EQ(card.CopyToBookDir(card.sourcePath, settings), 0);
    EXPECT_EQ(card.storedPath, folder / "Books/alice/tale-1.lx");
    EXPECT_EQ(card.presence, 1u);
    EXPECT_EQ(lumotest::ReadFile(card.storedPath), lumotest::ReadFile(card.sourcePath));
}

TEST_F(CardBookDir, OwnerNamesCannotLeaveTheBookDirectory) {
    // Each hostile owner must still land exactly two path components below Books, never starting
    // with "..". An owner of ".." is replaced by "unnamed", as the check after the loop shows.
    for (const char* owner : {"..", ".", "...", "a/../../b", "x\x01y"}) {
        auto info = kFullInfo;
        info[3].second = owner;
        CLXCard card = ReadCard("in/a.lx", info);
        ASSERT_EQ(card.CopyToBookDir(card.sourcePath, settings), 0) << owner;
        auto relative = std::filesystem::path(card.storedPath).lexically_relative(folder / "Books");
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 2) << card.storedPath;
        EXPECT_NE(relative.begin()->string(), "..") << owner;
    }
    CLXCard dots = ReadCard("in/a.lx", {{"username", ".."}, {"url", "ebook:b"}});
    ASSERT_EQ(dots.CopyToBookDir(dots.sourcePath, settings), 0);
    EXPECT_EQ(dots.storedPath, folder / "Books/unnamed/b.lx");
}

TEST_F(CardBookDir, ConfigurationErrors) {
    CLXCard card = ReadCard("in/a.lx", kFullInfo);
    CLXSettingsStore empty(folder / "other.ini");
    EXPECT_EQ(card.CopyToBookDir(card.sourcePath, empty), CARD_ERR_NO_BOOK_DIR_VALUE);
    EXPECT_EQ(MessageForCardError(card).caption, "Configuration Value Not Found in Registry");
    // A settings file that is there but cannot be read is named, with the system's reason.
    std::filesystem::create_directories(folder / "unreadable.ini");
    CLXSettingsStore unreadable(folder / "unreadable.ini");
    EXPECT_EQ(card.CopyToBookDir(card.sourcePath, unreadable), CARD_ERR_NO_BOOK_DIR_VALUE);
    const std::string told = MessageForCardError(card).text;
    EXPECT_TRUE(told.starts_with("The configuration value for the Title Directory was not found"))
        << told;
    EXPECT_NE(told.find((folder / "unreadable.ini") + " cannot be read: "), std::string::npos)
        << told;
    // Reading the empty store again gives the plain message, so the unreadable file's reason does
    // not linger from the previous call.
    EXPECT_EQ(card.CopyToBookDir(card.sourcePath, empty), CARD_ERR_NO_BOOK_DIR_VALUE);
    EXPECT_EQ(MessageForCardError(card).text,
              "The configuration value for the Title Directory was not found in the Registry.");
    // A BookDir that names a missing folder gives CARD_ERR_NO_BOOK_DIR and presence 2.
    settings.WriteString(folder / "nowhere", "Data Locations", "BookDir");
    EXPECT_EQ(card.CopyToBookDir(card.sourcePath, settings), CARD_ERR_NO_BOOK_DIR);
    EXPECT_EQ(card.lastError, static_cast<std::uint32_t>(CARD_ERR_NO_BOOK_DIR));
    EXPECT_EQ(card.presence, 2u);
}

TEST_F(CardBookDir, AFailedReinstallKeepsTheStoredFile) {
    CLXCard card = ReadCard("in/a.lx", kFullInfo);
    ASSERT_EQ(card.CopyToBookDir(card.sourcePath, settings), 0);
    const std::string stored = lumotest::ReadFile(card.storedPath);
    // A failed copy from a vanished source leaves the stored file and its presence as they were.
    EXPECT_EQ(card.CopyToBookDir(folder / "in/vanished.lx", settings), CARD_ERR_COPY);
    EXPECT_EQ(lumotest::ReadFile(card.storedPath), stored);
    EXPECT_EQ(card.CheckPresence(), 1);
}

TEST_F(CardBookDir, SamePathCopiesNothingButOtherCaseIsAnotherFile) {
    CLXCard card = ReadCard("in/a.lx", kFullInfo);
    ASSERT_EQ(card.CopyToBookDir(card.sourcePath, settings), 0);
    const std::string stored = card.storedPath;
    // Copying from the stored path itself returns 0 and leaves the file where it is.
    ASSERT_EQ(card.CopyToBookDir(stored, settings), 0);
    EXPECT_EQ(card.storedPath, stored);
    EXPECT_EQ(card.presence, 1u);
    EXPECT_TRUE(std::filesystem::exists(stored));

    // On Linux "Books/alice/TALE-1.lx" is not the stored file; copying from it must copy.
    std::filesystem::copy_file(stored, folder / "Books/alice/TALE-1.lx");
    lumotest::WriteFile(folder / "Books/alice/TALE-1.lx", "changed edition");
    ASSERT_EQ(card.CopyToBookDir(folder / "Books/alice/TALE-1.lx", settings), 0);
    EXPECT_EQ(lumotest::ReadFile(stored), "changed edition");
    EXPECT_TRUE(std::filesystem::exists(folder / "Books/alice/TALE-1.lx"));
}

TEST_F(CardBookDir, MovedTitleDropsTheOldFileAndReadOnlySourcesGiveWritableCopies) {
    // A read-only source must still give a copy the owner can write, which is checked through the
    // S_IWUSR bit.
    CLXCard card = ReadCard("in/a.lx", kFullInfo);
    ::chmod(card.sourcePath.c_str(), 0444);
    ASSERT_EQ(card.CopyToBookDir(card.sourcePath, settings), 0);
    struct stat info {};
    ASSERT_EQ(::stat(card.storedPath.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
    const std::string oldPath = card.storedPath;
    // Changing the owner moves the title: the next copy goes under "bob" and the old file is
    // removed.
    card.username = "bob";
    ASSERT_EQ(card.CopyToBookDir(card.sourcePath, settings), 0);
    EXPECT_EQ(card.storedPath, folder / "Books/bob/tale-1.lx");
    EXPECT_FALSE(std::filesystem::exists(oldPath));
}

TEST(CardErrors, MessagesForEveryCode) {
    // CARD_ERR_COPY, CARD_ERR_DELETE and the unknown code 99 give the same general message, while
    // the read, magic, version and URL messages end with the source path.
    struct Case {
        std::uint32_t code;
        const char* caption;
        const char* text;
    } cases[] = {
        {CARD_ERR_COPY, "New Title",
         "Error was encountered in adding the new title to the library."},
        {CARD_ERR_COUNT_SHORT, "New Title", "Error when reading the title file:  /in/x.lx"},
        {CARD_ERR_BAD_MAGIC, "New Title",
         "This file is not a valid Lumo eBook title file: /in/x.lx"},
        {CARD_ERR_TEMP_NAME, "New Title", "Error when trying to create temporary file."},
        {CARD_ERR_VERSION, "New Title",
         "The format of this title file is not supported by lumoshelf: /in/x.lx"},
        {CARD_ERR_DELETE, "New Title",
         "Error was encountered in adding the new title to the library."},
        {CARD_ERR_NO_BOOK_DIR, "Directory Does Not Exist",
         "The specified Title Directory does not exist."},
        {CARD_ERR_BAD_URL, "New Title", "Bad URL format.  Contact technical support. /in/x.lx"},
        {99, "New Title", "Error was encountered in adding the new title to the library."},
    };
    for (const Case& c : cases) {
        CLXCard card;
        card.sourcePath = "/in/x.lx";
        card.lastError = c.code;
        const CardErrorMessage message = MessageForCardError(card);
        EXPECT_EQ(message.caption, c.caption) << c.code;
        EXPECT_EQ(message.text, c.text) << c.code;
    }
}

}  // namespace
