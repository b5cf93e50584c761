/*
 * Tests of the transfer progress dialog. A fake job starter keeps the progress window the dialog
 * hands it, and each test posts transfer reports, retry notices and job-ended events to that
 * window. The test then pumps the Qt event queue and checks the dialog's labels and bars, the
 * boxes recorded by the prompts, and the result codes delivered to a recorder object. The dialog
 * deletes itself when its job is over, so the fixture holds it through a QPointer that becomes
 * null at that point.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "lumolink/LumoConnect.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "transfers/JobLink.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindow.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"

namespace {

// Stands in for the worker: keeps the job and its progress window so a test can report.
class FakeJobs : public CLXJobStarter {
public:
    // Keeps the window and the job it makes, so a test can later post reports to that window and
    // ask the job whether it was cancelled.
    std::shared_ptr<CLXTransferJob> StartSend(std::vector<std::string> files, std::uint8_t option,
                                              std::shared_ptr<CLXProgressWindow> w,
                                              const lumo::ReaderConnection& = {}) override {
        window = w;
        job = CLXTransferJob::Send(std::move(files), option, w);
        return job;
    }
    std::shared_ptr<CLXTransferJob> StartFetch(std::vector<std::string> names,
                                               std::vector<std::string> paths, std::uint8_t option,
                                               std::shared_ptr<CLXProgressWindow> w,
                                               const lumo::ReaderConnection& = {}) override {
        window = w;
        job = CLXTransferJob::Fetch(std::move(names), std::move(paths), option, w);
        return job;
    }
    // Cancels the job itself, so IsCancelled becomes true, and counts the calls. Tests expect one
    // call after a cancel click or an error during a send, and none for a fetch.
    void CancelJob(const std::shared_ptr<CLXTransferJob>& cancelled) override {
        cancelled->Cancel();
        ++cancels;
    }

    // Posts a report as the worker's OnProgress does.
    bool Report(int total, int done, int index, int count, bool ended,
                EB_ERR_STATUS error = EB_ERR_SUCCESS, const std::string& description = "Book",
                std::uint32_t osError = 0) {
        // Every record has the same paths, direction and file type. Only the sizes, file index and
        // count, end flag and errors vary, and those are what the dialog shows. The return value
        // is whether the window accepted the post; after a cancel the test expects false.
        auto record = std::make_unique<CLXTransfer>("local", "remote", PPP_CONN_XFER_DIR_SEND, 1,
                                                    LUMO_FILE_TYPE_DEFAULT, 0xF000BAAD, window,
                                                    description, index, count);
        record->total = total;
        record->done = done;
        // The ended flag marks a file's last report. It does not end the job; only PostJobEnded
        // does.
        record->flags = ended ? PPP_XFER_FLAG_ENDED : 0;
        record->SetEbError(error);
        record->osError = osError;
        return window->PostTransferProgress(std::move(record));
    }

    std::shared_ptr<CLXProgressWindow> window;
    std::shared_ptr<CLXTransferJob> job;
    int cancels = 0;
};

// Target for the dialog's done notice. It records the wParam of each WM_APP_TRANSFER_DONE event
// and hands every other event to QObject.
class DoneRecorder : public QObject {
public:
    bool event(QEvent* event) override {
        if (static_cast<unsigned>(event->type()) != WM_APP_TRANSFER_DONE) {
            return QObject::event(event);
        }
        // An event of this type is taken to be an AppMessageEvent, and its wParam carries the
        // job's result code: 0 after success, 17 in the cancel and failure tests here.
        codes.push_back(static_cast<int>(static_cast<AppMessageEvent*>(event)->wParam()));
        return true;
    }
    std::vector<int> codes;
};

// The titles of the boxes that show these transfer errors.
QStringList ErrorBoxes(std::initializer_list<EB_ERR_STATUS> errors) {
    // The expected titles are the connection library's messages for the errors, in the order
    // given, for comparison with the titles RecordingPrompts recorded.
    QStringList titles;
    for (const EB_ERR_STATUS error : errors) titles << CLumoConnect::GetEbErrMsg(error);
    return titles;
}

class ProgressDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // The dialog has no parent, so nothing but its own self-deletion or TearDown frees it.
        dialog = new CLXProgressDlg(nullptr, jobs, prompts);
    }
    // If the dialog already deleted itself, the QPointer yields null and the delete does nothing.
    void TearDown() override { delete dialog.data(); }

    // Delivers the posted reports, then what they posted in turn, then deferred deletions.
    static void Pump() {
        // The first pass delivers what the test posted to the window. The dialog's handlers post
        // further events, such as the done notice and queued boxes, which only the second pass
        // delivers.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        // Deferred deletions are delivered only when asked for by this type, so a deleteLater by
        // the dialog takes effect only here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The named child must exist, or the lookup returns null and the call dereferences it.
    QString Text(const char* name) { return dialog->findChild<QLabel*>(name)->text(); }
    int Bar(const char* name) { return dialog->findChild<QProgressBar*>(name)->value(); }

    FakeJobs jobs;
    DoneRecorder notify;
    RecordingPrompts prompts;
    QPointer<CLXProgressDlg> dialog;
};

TEST_F(ProgressDlgTest, AThreeFileJobEndsWithDoneAfterItsLastFile) {
    dialog->StartSendJob({"/no/a.lx", "/no/b.lx", "/no/c.lx"}, &notify);
    EXPECT_EQ(dialog->windowTitle(), "Sending Title");
    for (int file = 0; file < 3; ++file) {
        // Each file gets a half-way report and then an ended full report, so after the pump the
        // labels show the later, complete one.
        jobs.Report(1000, 500, file, 3, false);
        jobs.Report(1000, 1000, file, 3, true);
        Pump();
        EXPECT_TRUE(Text("status").startsWith("1000 of 1000"));
        EXPECT_EQ(Text("filePercent"), "100%");
        EXPECT_EQ(Bar("fileProgress"), 100);
        EXPECT_EQ(Text("titleInfo"), "Book");
        // File names and an edition's description are shown as they stand.
        for (const char* value : {"status", "titleInfo"})
            EXPECT_EQ(dialog->findChild<QLabel*>(value)->textFormat(), Qt::PlainText);
        // Not even the last file's last report ends it: the job thread has yet to put that file
        // in place and count it.
        EXPECT_TRUE(notify.codes.empty());
    }
    // Only this notice ends the job, and the dialog then posts code 0 and deletes itself.
    jobs.window->PostJobEnded(EB_ERR_SUCCESS);
    Pump();
    EXPECT_EQ(notify.codes, std::vector<int>{0});
    EXPECT_TRUE(dialog.isNull());  // it deleted itself once the job was over
}

TEST_F(ProgressDlgTest, UnknownSizesShowAsUnknown) {
    dialog->StartSendJob({"/no/such/file"}, &notify);
    // A total of 0 means the file's size is unknown, and with no expected job size the job's size
    // is unknown too.
    jobs.Report(0, 2048, 0, 1, false);
    Pump();
    EXPECT_EQ(Text("status"), "2048 of (unknown), speed not yet known");
    // With no size to divide by, both percentage labels are left empty rather than showing 0%.
    EXPECT_EQ(Text("filePercent"), "");
    EXPECT_EQ(Text("jobPercent"), "");
    EXPECT_EQ(Text("total"), "2048 of (unknown) bytes, file 1 of 1");
}

// Titles copied home: the job's total is what the reader's list says they weigh.
TEST_F(ProgressDlgTest, AFetchShowsTheTotalItWasToldToExpect) {
    // The expected size has to be given before the fetch starts. 500 bytes of 3000 is 500 * 100 /
    // 3000 = 16.67, shown as 16%, so the percentage is truncated.
    dialog->ExpectFetchedBytes(3000);
    dialog->StartFetchJob({"a.lx", "b.lx"}, {"/x/a.lx", "/x/b.lx"}, &notify);
    jobs.Report(1000, 500, 0, 2, false);
    Pump();
    EXPECT_EQ(Text("total"), "500 of 3000 bytes, file 1 of 2");
    EXPECT_EQ(Text("jobPercent"), "16%");
    EXPECT_EQ(Bar("jobProgress"), 16);
}

TEST_F(ProgressDlgTest, CancelDuringASendPostsCancelledAtOnceAndShowsNoError) {
    dialog->StartSendJob({"/no/a.lx"}, &notify);
    jobs.Report(4096, 2048, 0, 1, false);
    Pump();
    // Clicking cancel on a send cancels through the job starter right away and posts the done code
    // without waiting for the job to end.
    dialog->findChild<QPushButton*>("cancel")->click();
    EXPECT_EQ(jobs.cancels, 1);
    EXPECT_TRUE(jobs.job->IsCancelled());
    Pump();
    EXPECT_EQ(notify.codes, std::vector<int>{17});
    // Once the job is cancelled, the window refuses further reports, and the pump adds no second
    // done code.
    EXPECT_FALSE(jobs.Report(4096, 2048, 0, 1, true, EB_ERR_OPERATION_CANCELLED));
    Pump();
    EXPECT_EQ(notify.codes, std::vector<int>{17});
}

TEST_F(ProgressDlgTest, AnErrorIsShownOnceAndEndsTheSendJob) {
    dialog->StartSendJob({"/no/a.lx", "/no/b.lx"}, &notify);
    jobs.Report(4096, 2048, 0, 2, true, EB_ERR_TIMEOUT);
    jobs.window->PostJobEnded(EB_ERR_TIMEOUT);
    // A single pass delivers the failed report and the end notice but not what they post in turn,
    // so the dialog is still alive yet has already cancelled the job.
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(jobs.cancels, 1);
    Pump();
    // The box comes after the dialog's own handler, from the queue of boxes.
    EXPECT_EQ(prompts.titles, ErrorBoxes({EB_ERR_TIMEOUT}));
    EXPECT_EQ(notify.codes, std::vector<int>{17});
}

// The system's reason is told for a file of this computer, never for a file the reader refused.
TEST_F(ProgressDlgTest, OnlyAFailedLocalFileIsToldWithTheSystemsReason) {
    const struct {
        EB_ERR_STATUS error;
        bool toldAsLocal;
    } cases[] = {{EB_ERR_CANT_ACCESS_LOCAL_FILE, true}, {EB_ERR_CANT_ACCESS_REMOTE_FILE, false}};
    for (const auto& c : cases) {
        RecordingPrompts told;
        // The dialog deletes itself when its job ends.
        QPointer<CLXProgressDlg> shown = new CLXProgressDlg(nullptr, jobs, told);
        shown->StartSendJob({"/no/a.lx"}, &notify);
        jobs.Report(4096, 0, 0, 1, true, c.error, "Book", ENOENT);
        jobs.window->PostJobEnded(c.error);
        Pump();
        EXPECT_EQ(told.told.join(" ").contains("could not be read or written"), c.toldAsLocal)
            << c.error << ": " << told.told.join(" | ").toStdString();
        // Deletes the dialog only if it is still there; if it deleted itself, the pointer is null.
        delete shown.data();
    }
}

TEST_F(ProgressDlgTest, AFileTriedAgainSaysSoAndTheJobGoesOn) {
    dialog->StartSendJob({"/no/a.lx", "/no/b.lx"}, &notify);
    jobs.Report(4096, 2048, 0, 2, false);
    // The retry notice names the file and the attempt, 2 of 3 here. The dialog shows it in the
    // status line and sets the file bar back to 0.
    jobs.window->PostRetrying("a.lx", 2, 3);
    Pump();
    EXPECT_EQ(Text("status"), "The line failed: retrying a.lx (attempt 2 of 3)...");
    EXPECT_EQ(Bar("fileProgress"), 0);
    // A retry is not an error, so no message box is recorded.
    EXPECT_TRUE(prompts.told.isEmpty());
    jobs.Report(4096, 4096, 0, 2, true);
    jobs.Report(100, 100, 1, 2, true);
    jobs.window->PostJobEnded(EB_ERR_SUCCESS);
    Pump();
    EXPECT_EQ(notify.codes, std::vector<int>{0});
}

TEST_F(ProgressDlgTest, AJobThatFailsWithoutAnyReportStillEnds) {
    // No report comes before the end notice, so the dialog must end from PostJobEnded alone.
    dialog->StartSendJob({"/no/short.lx"}, &notify);
    jobs.window->PostJobEnded(EB_ERR_CANT_ACCESS_LOCAL_FILE);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(dialog.isNull());
    Pump();
    EXPECT_EQ(prompts.titles, ErrorBoxes({EB_ERR_CANT_ACCESS_LOCAL_FILE}));
    EXPECT_EQ(notify.codes, std::vector<int>{17});
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ProgressDlgTest, AFetchJobCannotBeCancelledButEndsAfterAnError) {
    dialog->StartFetchJob({"a.la", "b.lh"}, {"/x/a.la", "/x/b.lh"}, &notify);
    EXPECT_EQ(dialog->windowTitle(), "Retrieving titles and markups");
    // A fetch ignores the cancel button: the job starter is never asked to cancel.
    dialog->findChild<QPushButton*>("cancel")->click();
    EXPECT_EQ(jobs.cancels, 0);

    jobs.Report(100, 100, 0, 2, true, EB_ERR_SUCCESS, "Markups");
    // An error on the second file shows its box at once but does not end the job. The dialog stays
    // and no done code is posted.
    jobs.Report(0, 0, 1, 2, true, EB_ERR_CANT_ACCESS_REMOTE_FILE, "Markups");
    Pump();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(prompts.titles, ErrorBoxes({EB_ERR_CANT_ACCESS_REMOTE_FILE}));
    EXPECT_TRUE(notify.codes.empty());

    jobs.window->PostJobEnded(EB_ERR_CANT_ACCESS_REMOTE_FILE);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(dialog.isNull());
    // The later end notice with the same error adds no second message: one box per failure.
    EXPECT_EQ(prompts.told.size(), 1u);
    Pump();
    EXPECT_EQ(notify.codes, std::vector<int>{17});
}

// A job's failure names its cause: the reader lost and not back, another reader in its place,
// a file here that could not be read, a reader that refused; the box comes once.
TEST_F(ProgressDlgTest, AFailedJobTellsItsCause) {
    struct Case {
        int result;
        const char* caption;
        const char* cause;
    };
    const Case cases[] = {
        {EB_ERR_TIMEOUT, "EB_ERR_TIMEOUT", "The Lumo eBook stopped answering in the middle"},
        {EB_ERR_STATUS_NOT_CONNECTED, "EB_ERR_STATUS_NOT_CONNECTED",
         "The Lumo eBook was disconnected and did not come back within a minute."},
        {lumo::kOtherReaderConnected, "Another Lumo eBook",
         "Another Lumo eBook was connected while files were being transferred."},
        {EB_ERR_CANT_ACCESS_LOCAL_FILE, "EB_ERR_CANT_ACCESS_LOCAL_FILE",
         "A file on this computer could not be read"},
        {EB_ERR_CANT_ACCESS_REMOTE_FILE, "EB_ERR_CANT_ACCESS_REMOTE_FILE",
         "Your eBook may be full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        prompts.told.clear();
        prompts.titles.clear();
        // Each case starts over with a fresh dialog and cleared prompts, so there is exactly one
        // box to check.
        delete dialog.data();
        dialog = new CLXProgressDlg(nullptr, jobs, prompts);
        dialog->StartSendJob({"/no/a.lx"}, &notify);
        // The result is kept as an int because one cause, kOtherReaderConnected, is a lumo
        // constant rather than an EB_ERR_STATUS name.
        jobs.window->PostJobEnded(static_cast<EB_ERR_STATUS>(c.result));
        Pump();
        EXPECT_EQ(prompts.titles, QStringList{c.caption});
        ASSERT_EQ(prompts.told.size(), 1);
        EXPECT_TRUE(prompts.told[0].contains(c.cause)) << prompts.told[0].toStdString();
    }
}

// The line that says which file is tried again is shown whole, however long the file's name.
TEST_F(ProgressDlgTest, TheRetryLineIsShownWhole) {
    dialog->StartSendJob({"/no/demo-time-machine.lx"}, &notify);
    jobs.window->PostRetrying("demo-the-time-machine-by-h-g-wells.lx", 2, 3);
    Pump();
    // Processing events lets the label be laid out, so its contentsRect gives the width it really
    // has before the text's advance is measured against it.
    QCoreApplication::processEvents();
    const QLabel* status = dialog->findChild<QLabel*>("status");
    const QRect room = status->contentsRect();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), room.width());
}

}  // namespace
