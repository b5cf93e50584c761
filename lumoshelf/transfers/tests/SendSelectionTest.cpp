/*
 * Tests how a selection of library cards becomes the list of files to send, and when sending is
 * allowed at all. BuildSendList expands each card into its edition followed by that card's markups
 * for the connected reader. It reports editions missing from disk and handles software packages
 * through the three prompt callbacks. The fixture writes editions and markups into the temporary
 * folder and counts every callback so each test can check which prompts fired.
 */
#include "library/LXCard.h"
#include "testing/TempFolderTest.h"
#include "transfers/SendSelection.h"

namespace {

class SendSelectionTest : public lumotest::TempFolderTest {
protected:
    // The card's edition file is written, so it exists on disk. An altMagic of 1 makes
    // BuildSendList treat the card as a software package.
    CLXCard Card(const std::string& name, bool package = false) {
        CLXCard card;
        card.storedPath = Write(name, "edition").string();
        card.altMagic = package ? 1 : 0;
        return card;
    }
    // The markup's path and reader id are set before it is added. With onDisk false no file is
    // written, which tests a markup whose file is gone.
    void AddMarkup(CLXCard& card, const std::string& name, const std::string& readerId,
                   bool onDisk = true) {
        CLXMarkup markup;
        markup.SetFromPath((dir / name).string());
        markup.SetReaderId(readerId);
        if (onDisk) Write(name, "markup");
        card.markups.push_back(markup);
    }
    // The callbacks follow the member order of SendSelectionPrompts: report a missing edition, ask
    // whether to upgrade (answered by upgradeAnswer), and refuse a package.
    lumo::SendSelectionPrompts Prompts() {
        return {[this](const std::string& path) { missing.push_back(path); },
                [this] {
                    ++upgradeQuestions;
                    return upgradeAnswer;
                },
                [this] { ++packageRefusals; }};
    }

    std::vector<std::string> missing;
    int upgradeQuestions = 0;
    bool upgradeAnswer = false;
    int packageRefusals = 0;
};

// The reader id on the first markup differs from the connected reader only in letter case and is
// still sent. OTHER-READER's markup is left out. The matching moby.ln has no file, so it is
// skipped without being reported as missing.
TEST_F(SendSelectionTest, EditionsComeWithTheMarkupsOfTheConnectedReader) {
    CLXCard moby = Card("moby.lx");
    AddMarkup(moby, "moby.la", "sim-reader-7");
    AddMarkup(moby, "moby.lh", "OTHER-READER");
    AddMarkup(moby, "moby.ln", "SIM-READER-7", false);
    // This card's edition was never written, so it is reported through the missing callback and
    // left out of the list.
    CLXCard gone;
    gone.storedPath = (dir / "gone.lx").string();
    CLXCard tale = Card("tale.lx");

    const auto files = lumo::BuildSendList({moby, gone, tale}, "SIM-READER-7", Prompts());
    EXPECT_EQ(files, (std::vector<std::string>{moby.storedPath, (dir / "moby.la").string(),
                                               tale.storedPath}));
    EXPECT_EQ(missing, std::vector<std::string>{gone.storedPath});
}

// In a selection of several cards the package is dropped with one refusal and no question. On its
// own the question is asked each time, and only a yes puts it in the list, so two single-package
// calls give two questions.
TEST_F(SendSelectionTest, ASoftwarePackageGoesOnlyAloneAndWhenConfirmed) {
    const CLXCard package = Card("update.lx", true);
    const CLXCard moby = Card("moby.lx");
    const CLXCard tale = Card("tale.lx");

    EXPECT_EQ(lumo::BuildSendList({moby, package, tale}, "R", Prompts()),
              (std::vector<std::string>{moby.storedPath, tale.storedPath}));
    EXPECT_EQ(packageRefusals, 1);
    EXPECT_EQ(upgradeQuestions, 0);

    EXPECT_TRUE(lumo::BuildSendList({package}, "R", Prompts()).empty());
    upgradeAnswer = true;
    EXPECT_EQ(lumo::BuildSendList({package}, "R", Prompts()),
              std::vector<std::string>{package.storedPath});
    EXPECT_EQ(upgradeQuestions, 2);
}

// Of the state values tried, only 10 with the flag false allows a send. It also needs at least one
// card whose edition is on disk: a selection of only a missing edition, or an empty one, is
// refused.
TEST_F(SendSelectionTest, SendNeedsAnIdleConnectedReaderAndATitleOnThePC) {
    CLXCard gone;
    gone.storedPath = (dir / "gone.lx").string();
    const CLXCard moby = Card("moby.lx");
    EXPECT_TRUE(lumo::CanSend(10, false, {gone, moby}));
    EXPECT_FALSE(lumo::CanSend(12, false, {moby}));
    EXPECT_FALSE(lumo::CanSend(11, false, {moby}));
    EXPECT_FALSE(lumo::CanSend(10, true, {moby}));
    EXPECT_FALSE(lumo::CanSend(10, false, {gone}));
    EXPECT_FALSE(lumo::CanSend(10, false, {}));
}

}  // namespace
