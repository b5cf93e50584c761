/*
 * Tests PreferencesDialog against a settings store kept in a temporary folder. SetUp writes a
 * small library layout and its Data Locations; each test then builds a dialog over that store with
 * RecordingPrompts, edits fields found through field(name), calls accept() and reads the store
 * back through Stored. The tests hold that a refused value stores nothing, keeps the dialog open
 * and tells the user exactly once. They also hold that a library move only shows the next-start
 * note, and that choosing an existing file for the link log asks before the file is named.
 */
#include "ui/PreferencesDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "library/SettingsStore.h"
#include "testing/RecordingPrompts.h"
#include "testing/TempFolder.h"
#include "testing/TempFolderTest.h"
#include "testing/TestApp.h"

namespace fs = std::filesystem;

namespace {

class PreferencesDialogTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override {
        TestApp();
        // lib/SelfPublishing is named in the settings below but is not created here.
        for (const char* made : {"lib", "lib/Books", "lib/AutoAdd", "elsewhere"})
            fs::create_directories(dir / made);
        settings.WriteString((dir / "lib").string(), "Data Locations", "LibraryDir");
        settings.WriteString("library.lxl", "Data Locations", "LibraryFile");
        settings.WriteString((dir / "lib/Books").string(), "Data Locations", "BookDir");
        settings.WriteString((dir / "lib/AutoAdd").string(), "Data Locations", "AutoAddDir");
        settings.WriteString((dir / "lib/SelfPublishing").string(), "Data Locations",
                             "SelfPublishingDir");
    }
    std::string Stored(const char* section, const char* name) {
        // "<missing>" lets a test tell a key that was never written apart from one written empty.
        return settings.StringOr(section, name, "<missing>");
    }

    // Built before SetUp runs, so SetUp's writes land in this store; dir comes from
    // TempFolderTest.
    CLXSettingsStore settings{(dir / "settings.ini").string()};
    RecordingPrompts prompts;
};

TEST_F(PreferencesDialogTest, ChangedValuesAreCheckedThenStoredAndALibraryMoveIsSaidSo) {
    PreferencesDialog dialog(nullptr, settings, prompts);
    // The dialog's fields open on the values SetUp stored.
    EXPECT_EQ(dialog.field("BookDir")->text().toStdString(), (dir / "lib/Books").string());
    EXPECT_TRUE(dialog.field("SelfPublishingDir")->isReadOnly());
    EXPECT_TRUE(dialog.nextStartNote().isHidden());

    // Three changes in three sections (SelfPublishing, LOGFILE, Data Locations); the checks below
    // show that one accept stores each change in its own section.
    dialog.field("UploadURL")->setText("https://books.example/upload");
    dialog.field("NAME")->setText((dir / "link.log").c_str());
    dialog.field("FontDir")->setText((dir / "elsewhere").c_str());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.nextStartNote().isHidden());
    EXPECT_EQ(Stored("SelfPublishing", "UploadURL"), "https://books.example/upload");
    EXPECT_EQ(Stored("LOGFILE", "NAME"), (dir / "link.log").string());
    EXPECT_EQ(Stored("Data Locations", "FontDir"), (dir / "elsewhere").string());

    // A fresh dialog reads what the first one stored.
    PreferencesDialog moving(nullptr, settings, prompts);
    // Changing only LibraryDir shows the note and moves the shown SelfPublishingDir under it, e.g.
    // elsewhere becomes elsewhere/SelfPublishing. The stored SelfPublishingDir stays
    // lib/SelfPublishing, and no prompt is told.
    moving.field("LibraryDir")->setText((dir / "elsewhere").c_str());
    EXPECT_FALSE(moving.nextStartNote().isHidden());
    EXPECT_EQ(moving.field("SelfPublishingDir")->text().toStdString(),
              (dir / "elsewhere/SelfPublishing").string());
    moving.accept();
    EXPECT_EQ(Stored("Data Locations", "LibraryDir"), (dir / "elsewhere").string());
    EXPECT_EQ(Stored("Data Locations", "SelfPublishingDir"), (dir / "lib/SelfPublishing").string());
    EXPECT_TRUE(prompts.told.isEmpty());
}

TEST_F(PreferencesDialogTest, ARefusedValueStoresNothingAndKeepsTheDialogOpen) {
    struct Case {
        const char* field;
        std::string value;
        const char* said;
    };
    // Each case breaks one rule: a folder that does not exist, a relative path, a library file in
    // a subfolder, an ftp address, a folder, a named pipe and a device given as the log file. Most
    // cases check only the start of the message.
    const Case cases[] = {
        {"AutoAddDir", (dir / "missing").string(), "Auto-add folder: "},
        {"BookDir", "lib/Books",
         "Book folder: a folder must be given as a full path, starting with /"},
        {"LibraryFile", "sub/library.lxl", "Library file: "},
        {"UploadURL", "ftp://books.example/", "Upload address: "},
        {"NAME", (dir / "lib").string(), "Link log file: "},
        {"NAME", (dir / "pipe").string(), "Link log file: "},
        {"NAME", "/dev/null", "Link log file: /dev/null is not a plain file"},
    };
    // The pipe case needs a real FIFO at dir/pipe before the loop reaches it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Cleared per case so the count of one belongs to this case alone.
        prompts.told.clear();
        PreferencesDialog dialog(nullptr, settings, prompts);
        // FontDir was never written in SetUp, so it still reads "<missing>" afterwards only if the
        // refusal stored none of the valid changes either.
        dialog.field("FontDir")->setText((dir / "elsewhere").c_str());  // a good change beside
        dialog.field(c.field)->setText(QString::fromStdString(c.value));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(prompts.told.size(), 1);
        EXPECT_TRUE(prompts.told[0].startsWith(c.said)) << prompts.told[0].toStdString();
        EXPECT_EQ(Stored("Data Locations", "FontDir"), "<missing>");
    }
}

// The file dialog once named an existing file without asking, and the log then emptied it.
TEST_F(PreferencesDialogTest, ChoosingAnExistingFileForTheLinkLogAsksFirst) {
    const std::string notes = (dir / "notes.txt").string();
    lumotest::WriteFile(notes, "mine");
    PreferencesDialog dialog(nullptr, settings, prompts);
    dialog.field("NAME")->setText("");
    bool asked = false;
    QTimer answer;
    // One timer serves both dialogs. The first time it sees the file dialog, it types the existing
    // file's path and accepts. When the overwrite question appears, it answers No. When the file
    // dialog is seen again after that, it is rejected and the timer stops.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked = true;
            QMetaObject::invokeMethod(box->button(QMessageBox::No), "click", Qt::QueuedConnection);
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (asked) {
                files->reject();
                answer.stop();
            } else {
                files->findChild<QLineEdit*>("fileNameEdit")
                    ->setText(QString::fromStdString(notes));
                // Queued: the question it asks runs a loop of its own, which this timer serves.
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            }
        }
    });
    answer.start(20);
    // click() returns only after the file dialog closes; by then the field must still be empty and
    // the file must still hold "mine".
    dialog.findChild<QPushButton*>("NAMEChoose")->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(dialog.field("NAME")->text(), "");
    EXPECT_EQ(lumotest::ReadFile(notes), "mine");
}

}  // namespace
