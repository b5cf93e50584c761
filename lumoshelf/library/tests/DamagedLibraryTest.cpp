// Damage that happened on the disk: the library file's seal tells it at the open, the damaged
// file is set aside under a name that says so, and the last good copy is offered in its place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "LibraryFixture.h"
#include "library/LibraryFile.h"
#include "library/PendingFileChanges.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace {

LibraryContents TwoCards() {
    LibraryContents contents;
    for (const char* title : {"Emma", "Persuasion"}) {
        CLXCard& card = contents.cards.emplace_back();
        card.title = title;
        card.url = std::string("ebook:") + title;
        card.type = CARD_EDITION;
    }
    return contents;
}

// Older versions read the archive and stop at the end of the category tree: the seal never
// changes what they read. Any damage to a sealed file is told, wherever it lies.
TEST(LibraryFile, TheSealLeavesTheArchiveAsItWasAndToldEveryDamage) {
    LibraryContents contents = TwoCards();
    const std::string archive = StoreLibrary(contents);
    const std::vector<FileChecksum> markups = {{"/books/emma.la", 120, 1700000000123456789, 42}};
    const std::string sealed = SealLibrary(archive, markups);
    EXPECT_EQ(sealed.substr(0, archive.size()), archive);

    LibraryContents read;
    std::string error;
    ASSERT_TRUE(LoadLibrary(archive, read, error)) << error;  // a file of an older version
    EXPECT_FALSE(read.sealed);
    // A later version's block after the category tree, inside the seal.
    ASSERT_TRUE(LoadLibrary(SealLibrary(archive + "a later block", markups), read, error)) << error;
    EXPECT_EQ(read.cards.size(), 2u);
    ASSERT_TRUE(LoadLibrary(sealed, read, error)) << error;
    EXPECT_TRUE(read.sealed);
    EXPECT_EQ(read.cards.size(), 2u);
    EXPECT_EQ(read.markupChecksums, markups);

    struct Damage {
        const char* what;
        std::string bytes;
    };
    const auto flipped = [&](std::size_t at) {
        std::string bytes = sealed;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };
    std::string zeroed = sealed;
    std::fill(zeroed.begin() + 8, zeroed.begin() + 40, '\0');
    const std::vector<Damage> damages = {
        {"a bit flipped in the first card", flipped(10)},
        {"a bit flipped in the category tree", flipped(archive.size() - 5)},
        {"a bit flipped in the markups' checksums", flipped(archive.size() + 6)},
        {"a bit flipped in the seal", flipped(sealed.size() - 12)},
        {"a zeroed block", zeroed},
        {"cut to half", sealed.substr(0, sealed.size() / 2)},
        {"the seal's last byte cut", sealed.substr(0, sealed.size() - 1)},
        {"the archive with bytes after it", archive + "trailing"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        error.clear();
        EXPECT_FALSE(LoadLibrary(damage.bytes, read, error));
        EXPECT_FALSE(error.empty());
    }
}

class DamagedLibraryTest : public LibraryTest {
protected:
    // A library that was opened, found whole and saved: its file before that save is the last
    // good copy, with Emma alone; the library holds Emma and Persuasion.
    void SetUp() override {
        LibraryTest::SetUp();
        {
            CLXLibraryDoc doc(settings, ui, &sender);
            ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
            ASSERT_EQ(doc.AddTitleFromFile(Edition("in/emma.lx", "Emma", "ebook:emma"), true), 1);
        }
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        ASSERT_EQ(doc.AddTitleFromFile(Edition("in/pers.lx", "Persuasion", "ebook:pers"), true), 1);
        ASSERT_TRUE(fs::exists(LibraryPath() + ".bak"));
    }

    void Damage() {
        damaged_ = lumotest::ReadFile(LibraryPath());
        damaged_[damaged_.size() / 2] ^= 0x01;
        lumotest::WriteFile(LibraryPath(), damaged_);
    }

    // The damaged file, kept beside the library under a name that says so.
    std::vector<fs::path> SetAside() const {
        std::vector<fs::path> found;
        const std::regex name(R"(library\.lxl\.damaged-\d{8}-\d{6})");
        for (const auto& entry : fs::directory_iterator(folder / "lib"))
            if (std::regex_match(entry.path().filename().string(), name))
                found.push_back(entry.path());
        return found;
    }

    std::string damaged_;
};

TEST_F(DamagedLibraryTest, TheLastGoodCopyOpensWhenTheUserTakesIt) {
    Damage();
    ui.answers = {true};
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("is damaged"), std::string::npos) << ui.questions[0];
    EXPECT_NE(ui.questions[0].find("holds 1 title."), std::string::npos) << ui.questions[0];
    ASSERT_EQ(doc.GetCardCount(), 1);
    EXPECT_EQ(doc.CardAt(0).title, "Emma");
    const std::vector<fs::path> aside = SetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(lumotest::ReadFile(aside[0]), damaged_);
    EXPECT_EQ(lumotest::ReadFile(LibraryPath()), lumotest::ReadFile(LibraryPath() + ".bak"));
    EXPECT_TRUE(doc.Save());
}

TEST_F(DamagedLibraryTest, ADamagedLibraryTheUserKeepsIsNeitherReadNorOverwritten) {
    Damage();
    ui.answers = {false};
    CLXLibraryDoc doc(settings, ui, &sender);
    EXPECT_FALSE(doc.OnOpenDocument(LibraryPath()));
    EXPECT_NE(doc.LastLoadError().find("damaged"), std::string::npos);
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(lumotest::ReadFile(LibraryPath()), damaged_);
    EXPECT_TRUE(SetAside().empty());
}

TEST_F(DamagedLibraryTest, WithoutAGoodCopyTheLibraryIsBuiltAnewFromTheBookFolder) {
    Damage();
    lumotest::WriteFile(LibraryPath() + ".bak", "not a library");
    ui.answers = {true};
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("no good copy"), std::string::npos) << ui.questions[0];
    EXPECT_EQ(doc.GetCardCount(), 2);
    ASSERT_EQ(SetAside().size(), 1u);
}

// A markup file whose bytes the disk changed while its time stayed the one the library recorded.
class DamagedMarkupTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        ASSERT_EQ(doc.AddTitleFromFile(Edition("in/emma.lx", "Emma", "ebook:emma"), true), 1);
        markup_ = (fs::path(doc.CardAt(0).storedPath).parent_path() / "emma.la").string();
        lumotest::WriteFile(markup_, good_);
        CLXMarkup record;
        record.SetPathAndKind(markup_, CLXMarkup::Annotation);
        ASSERT_TRUE(doc.AttachMarkup(record));
        ASSERT_TRUE(doc.Save());
    }

    // Writes bytes over the markup and gives it back the time it had.
    void Overwrite(const std::string& bytes) {
        struct stat info {};
        ASSERT_EQ(::stat(markup_.c_str(), &info), 0);
        lumotest::WriteFile(markup_, bytes);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, markup_.c_str(), times, 0), 0);
    }

    std::vector<fs::path> SetAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(fs::path(markup_).parent_path()))
            if (entry.path().filename().string().starts_with("emma.la.damaged-"))
                found.push_back(entry.path());
        return found;
    }

    const std::string good_ = "notes the reader user wrote " + std::string(300, 'n');
    std::string markup_;
};

TEST_F(DamagedMarkupTest, EveryKindOfDamageIsToldAndTheLastGoodCopyPutBack) {
    std::string flipped = good_, zeroed = good_;
    flipped[40] ^= 0x04;
    std::fill(zeroed.begin() + 64, zeroed.begin() + 192, '\0');
    const std::pair<const char*, std::string> damages[] = {
        {"a flipped bit", flipped},
        {"a zeroed block", zeroed},
        {"cut to half", good_.substr(0, good_.size() / 2)},
    };
    for (const auto& [what, bytes] : damages) {
        SCOPED_TRACE(what);
        for (const fs::path& aside : SetAside()) fs::remove(aside);
        ui.questions.clear();
        Overwrite(bytes);
        ui.answers = {true};
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_NE(ui.questions[0].find(markup_), std::string::npos) << ui.questions[0];
        EXPECT_EQ(lumotest::ReadFile(markup_), good_);
        const std::vector<fs::path> aside = SetAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(lumotest::ReadFile(aside[0]), bytes);
        EXPECT_TRUE(doc.Save());
    }
}

// Kept damaged, the file never becomes its own last good copy, not even when its size changed:
// the next open tells it again.
TEST_F(DamagedMarkupTest, DamageTheUserKeepsIsToldAgainAndTheGoodCopyStays) {
    const std::string damaged = good_.substr(0, good_.size() / 2);
    Overwrite(damaged);
    for (int open = 0; open < 2; ++open) {
        ui.answers = {false};
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        EXPECT_EQ(ui.questions.size(), std::size_t(open + 1));
        EXPECT_EQ(lumotest::ReadFile(markup_), damaged);
        EXPECT_TRUE(SetAside().empty());
        EXPECT_TRUE(doc.Save());
    }
}

// A program that wrote the file gave it a new time: that is a change, not damage.
TEST_F(DamagedMarkupTest, AMarkupChangedByAProgramIsTakenAsItIs) {
    lumotest::WriteFile(markup_, "notes written again on the reader");
    struct stat info {};
    ASSERT_EQ(::stat(markup_.c_str(), &info), 0);
    const struct timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, markup_.c_str(), times, 0), 0);
    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(SetAside().empty());
}

// A deletion cut short between the save of the library and its files: the next open finishes
// it as the library on disk says, and leaves what the library still names.
TEST_F(LibraryTest, TheNextOpenFinishesTheFileChangesOfACutDeletion) {
    const std::string emma = Edition("in/emma.lx", "Emma", "ebook:emma");
    const std::string pers = Edition("in/pers.lx", "Persuasion", "ebook:pers");
    std::string kept, gone;
    {
        CLXLibraryDoc doc(settings, ui, &sender);
        ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
        ASSERT_EQ(doc.AddTitleFromFile(emma, true), 1);
        ASSERT_EQ(doc.AddTitleFromFile(pers, true), 1);
        kept = doc.CardAt(0).storedPath;
        gone = doc.CardAt(1).storedPath;
    }
    // As a deletion of both titles whose process ended after the library without Persuasion was
    // saved (Emma's file was found missing, say): the list of both files, the library of one.
    std::error_code error;
    ASSERT_TRUE(PendingFileChanges(LibraryPath())
                    .Record({{PendingFileChange::Kind::Trash, kept, {}, {}},
                             {PendingFileChange::Kind::Trash, gone, {}, {}}},
                            error));
    LibraryContents contents;
    std::string reason;
    ASSERT_TRUE(LoadLibrary(lumotest::ReadFile(LibraryPath()), contents, reason));
    contents.cards.pop_back();
    lumotest::WriteFile(LibraryPath(), SealLibrary(StoreLibrary(contents), {}));

    CLXLibraryDoc doc(settings, ui, &sender);
    ASSERT_TRUE(doc.OnOpenDocument(LibraryPath()));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(folder / "data/Trash/files" / fs::path(gone).filename()));
    EXPECT_FALSE(fs::exists(LibraryPath() + ".pending"));
}

TEST(PendingFileChanges, TheListKeepsEveryPathAsItWas) {
    lumotest::TempFolder folder;
    PendingFileChanges list(folder / "library.lxl");
    const std::vector<PendingFileChange> changes = {
        {PendingFileChange::Kind::ForGood, "/books/a\tb%c.lx", {}, {}},
        {PendingFileChange::Kind::DeleteSource, "/books/new\nline.lx", "/in/x.lx", {}},
        {PendingFileChange::Kind::Restore, "/books/é.la", "/trash/files/é.la", "/trash/info/é"},
    };
    std::error_code error;
    ASSERT_TRUE(list.Record(changes, error)) << error.message();
    EXPECT_EQ(list.Read(), changes);
    list.Done();
    EXPECT_TRUE(list.Read().empty());
    EXPECT_FALSE(fs::exists(folder / "library.lxl.pending"));
}

}  // namespace
