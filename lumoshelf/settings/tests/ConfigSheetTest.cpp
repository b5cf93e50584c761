/*
 * Checks the dialog that BuildReaderSettingsSheet makes: its title, modality and four tabs, and
 * when its pages are activated and applied. A page is activated when it becomes current: the first
 * page when the sheet is shown, the others through SetCurrentPage. accept runs OnApply only on
 * pages that were shown, in tab order, and closes only if all of them agree. When a page refuses,
 * the sheet stays open on that page's tab with nothing queued, so a later accept queues each
 * page's file once.
 */
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>

#include "library/SettingsStore.h"
#include "settings/LXConfigSheet.h"
#include "settings/LXPageMisc.h"
#include "settings/ReaderSettingsSheet.h"
#include "testing/ReaderFixture.h"

namespace fs = std::filesystem;

namespace {

class ConfigSheetTest : public ReaderFixture {};

TEST_F(ConfigSheetTest, PagesInTabOrderActivatedWhenCurrentAndOnlyShownOnesApply) {
    StartReader();
    // Stores an upload choice first, so that the last check can show the misc page, which was
    // never shown, did not write it again.
    worker->Settings().WriteString("1", kReaderId, "Upload Markups");
    const auto sheet = BuildReaderSettingsSheet(*worker, sendList, prompts, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Configuration");
    EXPECT_TRUE(sheet->isModal());
    auto& tabs = Child<QTabWidget>(*sheet, "pages");
    ASSERT_EQ(tabs.count(), 4);
    // '&&' is how a literal ampersand is written in a Qt tab label.
    EXPECT_EQ(tabs.tabText(0), "Date && Time");
    EXPECT_EQ(tabs.tabText(1), "Date && Time Format");
    EXPECT_EQ(tabs.tabText(2), "Misc");
    EXPECT_EQ(tabs.tabText(3), "Font");
    // Building the sheet activates no page. show activates the current one.
    EXPECT_FALSE(sheet->Page(0)->WasShown());

    sheet->show();
    EXPECT_TRUE(sheet->Page(0)->WasShown());
    EXPECT_FALSE(sheet->Page(1)->WasShown());
    sheet->SetCurrentPage(1);
    EXPECT_TRUE(sheet->Page(1)->WasShown());
    ChooseStyle(*sheet->Page(1), 2);
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // accept does not activate the misc page, so only the format page's change is sent.
    EXPECT_FALSE(sheet->Page(2)->WasShown());
    ASSERT_EQ(sendList.size(), 1u);
    EXPECT_EQ(Text(sendList[0]), "CMD!\r\nSETDATEFORM 2 /\r\n");
    // The misc page was never shown: its choice is not stored again.
    EXPECT_EQ(worker->Settings().StringOr(kReaderId, "Upload Markups"), "1");
}

TEST_F(ConfigSheetTest, APageThatRefusesKeepsTheSheetOpenOnItAndQueuesNothingTwice) {
    StartReader();
    const auto sheet = BuildReaderSettingsSheet(*worker, sendList, prompts, nullptr);
    sheet->show();
    Child<QCalendarWidget>(*sheet->Page(0), "date").setSelectedDate(QDate(2030, 1, 2));
    sheet->SetCurrentPage(1);
    ChooseStyle(*sheet->Page(1), 4);
    sheet->SetCurrentPage(2);
    auto& timeout = Child<QSpinBox>(*sheet->Page(2), "autoTimeout");
    // Writing into the spin box's inner line edit leaves it with no number, so the misc page will
    // refuse.
    timeout.findChild<QLineEdit*>()->setText("");  // as the user empties it

    // The misc page refuses, so the sheet stays visible with tab 2 current. The time and format
    // pages, which come before it, have queued nothing either.
    sheet->accept();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(Child<QTabWidget>(*sheet, "pages").currentIndex(), 2);
    EXPECT_TRUE(sendList.empty());
    EXPECT_EQ(prompts.told, QStringList{"Please enter an integer between 0 and 99."});

    // Once the timeout is valid, one accept queues the three pages' copies, each once and in tab
    // order.
    timeout.setValue(3);
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(sendList,
              (std::vector<std::string>{CommandFileCopy("time"), CommandFileCopy("timefmt"),
                                        CommandFileCopy("misc")}));
    EXPECT_EQ(Text(sendList[1]), "CMD!\r\nSETDATEFORM 4 /\r\n");
    // 3 minutes is sent as 180 seconds.
    EXPECT_EQ(Text(sendList[2]), "CMD!\r\nSETAUTO 180\r\n");
}

TEST_F(ConfigSheetTest, UpdateNowSendsThePcsTimeAtOnce) {
    StartReader();
    // The reader starts on an old clock, so reaching today's year shows that the new time arrived.
    SetOnReader("SETDATE 1 1 2001\r\nSETTIME 1 1 1");
    const auto sheet = BuildReaderSettingsSheet(*worker, sendList, prompts, nullptr);
    sheet->show();
    auto& page = *sheet->Page(0);
    Child<QCalendarWidget>(page, "date").setSelectedDate(QDate(2001, 1, 1));
    Child<QPushButton>(page, "updateNow").click();
    const QDate today = QDate::currentDate();
    // Update Now reaches the reader through event processing, so PumpUntil runs events until the
    // reader's year matches or returns false.
    ASSERT_TRUE(PumpUntil([&] { return reader->Settings().clock.Now().year == today.year(); }));
    const auto now = reader->Settings().clock.Now();
    EXPECT_EQ(now.month, today.month());
    EXPECT_EQ(now.day, today.day());
    EXPECT_EQ(Child<QCalendarWidget>(page, "date").selectedDate(), today);
    // What was sent is the new starting point: OK has nothing more to send.
    sheet->accept();
    EXPECT_TRUE(sendList.empty());
    sheet->reject();
}

}  // namespace
