/*
 * Checks the time, time-format and misc settings pages against the simulated reader that
 * ReaderFixture starts. Each test builds a page over the worker, the send list and the recording
 * prompts, then calls Activate so the page fills its controls from the reader. It then changes
 * widgets the way a user would and calls OnApply. The outputs checked are OnApply's result, the
 * copies of the command file that land in sendList (named after the page) and the texts and icons
 * the prompts recorded. Every test activates a page before it edits or applies it.
 */
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <filesystem>
#include <fstream>

#include "library/SettingsStore.h"
#include "settings/DateTimeSamples.h"
#include "settings/LXPageMisc.h"
#include "settings/LXPageTime.h"
#include "settings/LXPageTimeFmt.h"
#include "testing/ReaderFixture.h"

namespace fs = std::filesystem;

namespace {

// Replaces the whole text with selectAll and insert instead of setText, so the box's input rules
// and textEdited signal act as they do for typing. An empty text leaves the box empty.
void Type(QLineEdit& box, const QString& text) {
    box.selectAll();
    box.insert(text);  // as typed: textEdited follows
}

class ConfigPagesTest : public ReaderFixture {};

// Activating twice checks that a repeated Activate does not count as an edit. With no edits,
// OnApply succeeds on every page and nothing is queued.
TEST_F(ConfigPagesTest, PagesShownAndLeftAloneQueueNothing) {
    StartReader();
    CLXPageTimeFmt format(*worker, sendList, prompts);
    // The time page gets the format page so that its picker can follow a 12/24-hour choice made
    // there but not yet applied.
    CLXPageTime time(*worker, *worker, sendList, prompts, &format);
    CLXPageMisc misc(*worker, sendList, prompts);
    for (CLXConfigPage* page :
         {static_cast<CLXConfigPage*>(&time), static_cast<CLXConfigPage*>(&format),
          static_cast<CLXConfigPage*>(&misc)}) {
        page->Activate();
        page->Activate();
        EXPECT_TRUE(page->OnApply());
    }
    EXPECT_TRUE(sendList.empty());
    // Streaming the joined texts prints any unexpected prompt when the check fails.
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join(" | ").toStdString();
    // The reader's settings as its status file gives them.
    EXPECT_TRUE(Child<QRadioButton>(format, "hour12").isChecked());
    EXPECT_EQ(Child<QLineEdit>(format, "timeSeparator").text(), ":");
    EXPECT_EQ(Child<QComboBox>(format, "dateStyle").currentText(), "m/d/yy");
    EXPECT_EQ(Child<QLineEdit>(format, "dateSeparator").text(), "/");
    EXPECT_EQ(Child<QSpinBox>(misc, "autoTimeout").value(), 10);
}

TEST_F(ConfigPagesTest, OnlyTheDateChangedSendsTheNewDateAndThePickersTime) {
    StartReader();
    // With no format page given, the time page takes its clock format from the reader alone.
    CLXPageTime page(*worker, *worker, sendList, prompts, nullptr);
    page.Activate();
    auto& calendar = Child<QCalendarWidget>(page, "date");
    // The picker's time is read before the date changes so that the expected SETTIME line can be
    // built from it: the page sends the picker's time along with the new date, even though only
    // the date was edited.
    const QTime picked = Child<QTimeEdit>(page, "time").time();
    calendar.setSelectedDate(QDate(2027, 3, 9));
    ASSERT_TRUE(page.OnApply());
    ASSERT_EQ(sendList.size(), 1u);
    EXPECT_EQ(sendList[0], CommandFileCopy("time"));
    // Date fields go day, month, year, so 9 March 2027 becomes SETDATE 9 3 2027. The copy starts
    // with a CMD! line, and every line ends in CR LF.
    EXPECT_EQ(Text(sendList[0]), QString("CMD!\r\nSETDATE 9 3 2027\r\nSETTIME %1 %2 %3\r\n")
                                     .arg(picked.hour())
                                     .arg(picked.minute())
                                     .arg(picked.second())
                                     .toStdString());
}

TEST_F(ConfigPagesTest, ThePickerFollowsTheFormatPagesChoiceElseTheReaders) {
    StartReader();
    CLXPageTimeFmt format(*worker, sendList, prompts);
    CLXPageTime time(*worker, *worker, sendList, prompts, &format);
    auto& picker = Child<QTimeEdit>(time, "time");
    time.Activate();
    // h:mm AP is Qt's 12-hour format with an AM/PM marker. H:mm is the 24-hour form.
    EXPECT_EQ(picker.displayFormat(), "h:mm AP");  // the reader's 12-hour clock

    format.Activate();
    // Clicking on the format page without applying is enough for the time page to switch at its
    // next Activate.
    Child<QRadioButton>(format, "hour24").click();
    time.Activate();
    EXPECT_EQ(picker.displayFormat(), "H:mm");
    Child<QRadioButton>(format, "hour12").click();
    time.Activate();
    EXPECT_EQ(picker.displayFormat(), "h:mm AP");

    // As the format cases below show, SETTIMEFORM 1 selects the 24-hour clock. A second time page
    // with no format page therefore reads H:mm from the reader.
    SetOnReader("SETTIMEFORM 1 .");
    CLXPageTime second(*worker, *worker, sendList, prompts, nullptr);
    second.Activate();
    EXPECT_EQ(Child<QTimeEdit>(second, "time").displayFormat(), "H:mm");
}

// One edit scenario for the format page. A null text or a style of -1 leaves that control
// untouched, and commands is the text expected after the CMD! line.
struct FormatCase {
    const char* what;
    bool chooseTwentyFour;
    const char* timeSeparator;  // null: not typed
    int style;                  // -1: not chosen
    const char* dateSeparator;
    const char* commands;
};

TEST_F(ConfigPagesTest, TheFormatCopyHoldsOnlyTheFormatsChanged) {
    StartReader();
    // Traces: choosing only style 6 keeps the reader's '/' separator. A box that is emptied sends
    // the reader's current separator (':' or '/') instead of an empty one. Only the changed part
    // gets a line, with the time line before the date line.
    const FormatCase cases[] = {
        {"style only", false, nullptr, 6, nullptr, "SETDATEFORM 6 /\r\n"},
        {"date separator only", false, nullptr, -1, ".", "SETDATEFORM 0 .\r\n"},
        {"24 hours only", true, nullptr, -1, nullptr, "SETTIMEFORM 1 :\r\n"},
        {"time separator emptied", false, "", -1, nullptr, "SETTIMEFORM 0 :\r\n"},
        {"both, date separator emptied", true, ".", 3, "",
         "SETTIMEFORM 1 .\r\nSETDATEFORM 3 /\r\n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is cleared and a fresh page is built for each case, so that every case starts
        // from the reader's unchanged settings.
        sendList.clear();
        CLXPageTimeFmt page(*worker, sendList, prompts);
        page.Activate();
        if (c.chooseTwentyFour) Child<QRadioButton>(page, "hour24").click();
        if (c.timeSeparator) Type(Child<QLineEdit>(page, "timeSeparator"), c.timeSeparator);
        if (c.style >= 0) {
            auto& styles = Child<QComboBox>(page, "dateStyle");
            styles.setCurrentIndex(c.style);
            // setCurrentIndex alone does not emit activated, so the test emits it by hand the way
            // a user's pick would.
            emit styles.activated(c.style);
        }
        if (c.dateSeparator) Type(Child<QLineEdit>(page, "dateSeparator"), c.dateSeparator);
        ASSERT_TRUE(page.OnApply());
        ASSERT_EQ(sendList.size(), 1u);
        EXPECT_EQ(sendList[0], CommandFileCopy("timefmt"));
        EXPECT_EQ(Text(sendList[0]), std::string("CMD!\r\n") + c.commands);
    }
}

TEST_F(ConfigPagesTest, SamplesFollowTheChoices) {
    StartReader();
    CLXPageTimeFmt page(*worker, sendList, prompts);
    page.Activate();
    const QDate today = QDate::currentDate();
    auto& styles = Child<QComboBox>(page, "dateStyle");
    styles.setCurrentIndex(6);
    emit styles.activated(6);
    Type(Child<QLineEdit>(page, "dateSeparator"), ".");
    // The date sample must equal lumo::DateSample for today's date, style 6 and the typed '.'. The
    // pattern then pins style 6 as a day of one or two digits, a three-letter upper-case month and
    // a year of one or two digits.
    EXPECT_EQ(Child<QLabel>(page, "dateSample").text().toStdString(),
              lumo::DateSample(6, today.day(), today.month(), today.year(), '.'));
    EXPECT_TRUE(Child<QLabel>(page, "dateSample")
                    .text()
                    .contains(QRegularExpression("^[1-9][0-9]?\\.[A-Z]{3}\\.[0-9]{1,2}$")));
    Child<QRadioButton>(page, "hour24").click();
    // The 24-hour sample has a two-digit hour. The 12-hour sample below has no leading zero and
    // ends in am or pm.
    EXPECT_TRUE(Child<QLabel>(page, "timeSample")
                    .text()
                    .contains(QRegularExpression("^[0-2][0-9]:[0-5][0-9]$")));
    Child<QRadioButton>(page, "hour12").click();
    EXPECT_TRUE(Child<QLabel>(page, "timeSample")
                    .text()
                    .contains(QRegularExpression("^1?[0-9]:[0-5][0-9] [ap]m$")));
    // The boxes take one character, and none that the reader's status file cannot carry.
    auto& separator = Child<QLineEdit>(page, "timeSeparator");
    // Each insert passes through the box's input rules. A quote and '=' are refused, and of '-.'
    // only the first character stays because the box holds a single character.
    separator.clear();
    separator.insert("\"");
    EXPECT_EQ(separator.text(), "");
    separator.insert("=");
    EXPECT_EQ(separator.text(), "");
    separator.insert("-.");
    EXPECT_EQ(separator.text(), "-");
}

// Style 9 lies beyond the list. The page warns with a Stop icon, shows index 7 (the last style)
// and keeps the reader's '-' separator. Since nothing was edited, OnApply queues nothing.
TEST_F(ConfigPagesTest, AReaderDateStyleAboveTheListShowsTheMessageAndTheLastStyle) {
    StartReader();
    SetOnReader("SETDATEFORM 9 -");
    CLXPageTimeFmt page(*worker, sendList, prompts);
    page.Activate();
    EXPECT_EQ(prompts.told,
              QStringList{"The date format specified by the Lumo eBook is not supported."});
    EXPECT_EQ(prompts.icons, std::vector<UserPrompts::Icon>{UserPrompts::Icon::Stop});
    EXPECT_EQ(Child<QComboBox>(page, "dateStyle").currentIndex(), 7);
    EXPECT_EQ(Child<QLineEdit>(page, "dateSeparator").text(), "-");
    ASSERT_TRUE(page.OnApply());
    EXPECT_TRUE(sendList.empty());
}

TEST_F(ConfigPagesTest, TheTimeoutShowsWholeMinutesAndSendsOnlyWhenChanged) {
    StartReader();
    // SETAUTO counts seconds and the box shows whole minutes, truncated: 119 shows as 1, and
    // choosing 2 sends 120.
    SetOnReader("SETAUTO 119");
    {
        CLXPageMisc page(*worker, sendList, prompts);
        page.Activate();
        EXPECT_EQ(Child<QSpinBox>(page, "autoTimeout").value(), 1);
        ASSERT_TRUE(page.OnApply());
        // Showing the truncated value does not count as a change, so no file is queued.
        EXPECT_TRUE(sendList.empty());
    }
    CLXPageMisc page(*worker, sendList, prompts);
    page.Activate();
    auto& timeout = Child<QSpinBox>(page, "autoTimeout");
    timeout.setValue(2);
    ASSERT_TRUE(page.OnApply());
    ASSERT_EQ(sendList.size(), 1u);
    EXPECT_EQ(sendList[0], CommandFileCopy("misc"));
    EXPECT_EQ(Text(sendList[0]), "CMD!\r\nSETAUTO 120\r\n");

    // An empty box is not a number of minutes: the page stays and queues nothing more.
    timeout.findChild<QLineEdit*>()->setText("");  // as the user empties it
    // OnApply refuses, names the 0–99 range and queues no second copy.
    EXPECT_FALSE(page.OnApply());
    EXPECT_EQ(prompts.told, QStringList{"Please enter an integer between 0 and 99."});
    EXPECT_EQ(sendList.size(), 1u);
    timeout.setValue(99);
    // The box's maximum is 99, so stepping up from 99 stays at 99.
    timeout.stepBy(1);
    EXPECT_EQ(timeout.value(), 99);
}

TEST_F(ConfigPagesTest, TheUploadChoiceIsTheReadersOwnAndStoredOnEveryOk) {
    StartReader();
    struct Case {
        const char* stored;  // null: no line
        const char* shown;
        const char* choose;
        const char* written;
    };
    // Traced from the cases, 0 means prompt, 1 never and 2 always. A missing line and the unknown
    // value 7 both show Prompt. Because every OnApply writes the choice even when it is unchanged,
    // the first case ends with 0 stored.
    const Case cases[] = {{nullptr, "uploadPrompt", nullptr, "0"},
                          {"2", "uploadAlways", nullptr, "2"},
                          {"1", "uploadNever", "uploadAlways", "2"},
                          {"7", "uploadPrompt", "uploadNever", "1"},
                          {"0", "uploadPrompt", nullptr, "0"}};
    CLXSettingsStore& settings = worker->Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // The cases share one store in order. The first case writes nothing, so it sees the store
        // as the fixture left it.
        if (c.stored) settings.WriteString(c.stored, kReaderId, "Upload Markups");
        CLXPageMisc page(*worker, sendList, prompts);
        page.Activate();
        EXPECT_EQ(Child<QLabel>(page, "syncCaption").text(),
                  QString("On connection to <%1>\nsynchronize title & markup information:")
                      .arg(kReaderId));
        // The reader's identity in angle brackets is shown as it stands, never as a tag.
        EXPECT_EQ(Child<QLabel>(page, "syncCaption").textFormat(), Qt::PlainText);
        EXPECT_TRUE(Child<QRadioButton>(page, c.shown).isChecked());
        if (c.choose) Child<QRadioButton>(page, c.choose).click();
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(settings.StringOr(kReaderId, "Upload Markups"), c.written);
    }
    // The upload choice goes only to the local settings store; no case queues a command file.
    EXPECT_TRUE(sendList.empty());
}

TEST_F(ConfigPagesTest, WithoutAReaderThePagesStayEmptyAndSendNothing) {
    StartWithoutReader();
    CLXPageTimeFmt format(*worker, sendList, prompts);
    CLXPageMisc misc(*worker, sendList, prompts);
    format.Activate();
    misc.Activate();
    EXPECT_FALSE(Child<QRadioButton>(format, "hour12").isChecked());
    EXPECT_FALSE(Child<QRadioButton>(format, "hour24").isChecked());
    EXPECT_EQ(Child<QComboBox>(format, "dateStyle").currentIndex(), -1);
    // Without a status, the spin box shows no number at all, not 0.
    EXPECT_EQ(Child<QSpinBox>(misc, "autoTimeout").text(), "");
    EXPECT_FALSE(Child<QRadioButton>(misc, "uploadPrompt").isEnabled());
    EXPECT_TRUE(format.OnApply());
    EXPECT_TRUE(misc.OnApply());
    EXPECT_TRUE(sendList.empty());
    EXPECT_TRUE(prompts.told.isEmpty());
    // No upload choice was stored under an 'unknown' reader either.
    EXPECT_EQ(
        CLXSettingsStore((dir / "settings.ini").string()).StringOr("unknown", "Upload Markups"),
        "");
}

// The command file cannot be created: the page says so and queues neither a stale copy nor an
// empty one.
TEST_F(ConfigPagesTest, ACommandFileThatCannotBeWrittenIsNeverQueued) {
    StartReader();
    CLXPageMisc page(*worker, sendList, prompts);
    page.Activate();
    Child<QSpinBox>(page, "autoTimeout").setValue(5);
    const fs::path commandFile = worker->GetCmds()->GetPath();
    // An older 'misc' copy sits beside the command file, so the test can show that a failed write
    // does not queue it in place of the new one.
    std::ofstream(commandFile.string() + "misc") << "CMD!\r\nSETAUTO 60\r\n";  // an older copy
    // Putting a directory where the command file goes makes creating the file fail.
    fs::remove(commandFile);
    fs::create_directory(commandFile);
    const bool applied = page.OnApply();
    // The directory is removed right after OnApply so that the command file's path is free again.
    fs::remove(commandFile);
    EXPECT_FALSE(applied);
    EXPECT_TRUE(sendList.empty());
    EXPECT_EQ(prompts.told, QStringList{"Error trying to create a temporary file."});
    EXPECT_EQ(prompts.icons, std::vector<UserPrompts::Icon>{UserPrompts::Icon::Stop});
}

}  // namespace
