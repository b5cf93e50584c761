#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumolink/EbErrStatus.h"
#include "transfers/JobStarter.h"
#include "transfers/ProgressCounter.h"

class CLXTransfer;
class ProgressWindowBridge;
class QLabel;
class QProgressBar;
class QPushButton;
class UserPrompts;

// The modeless dialog through which every job runs: it starts the job, shows per-file and
// overall progress from the worker's reports, cancels a send job, shows a transfer error once,
// and posts WM_APP_TRANSFER_DONE (0 finished, 17 otherwise) to the window that started the job
// when the job thread has left the job, however it ends. It deletes itself after that. The error
// box waits while another box or dialog is open, and never runs inside the dialog.
class CLXProgressDlg : public QDialog {
    Q_OBJECT
public:
    // jobs: the transfer worker, or a test's own; prompts show the transfer error.
    CLXProgressDlg(QWidget* parent, CLXJobStarter& jobs, UserPrompts& prompts);
    ~CLXProgressDlg() override;

    // The job is for the reader given, or else for the one connected now.
    void StartSendJob(std::vector<std::string> files, QObject* notifyWindow,
                      const lumo::ReaderConnection& reader = {});
    void StartSendOne(const std::string& file, QObject* notifyWindow);
    // The job is returned so that the starter can tell afterwards how many files arrived.
    std::shared_ptr<CLXTransferJob> StartFetchJob(std::vector<std::string> remoteNames,
                                                  std::vector<std::string> localPaths,
                                                  QObject* notifyWindow,
                                                  const lumo::ReaderConnection& reader = {});

    // 0 normally, -1 after an error was shown, -2 after a cancellation.
    int OnTransferProgress(std::unique_ptr<CLXTransfer> record);
    void OnJobEnded(EB_ERR_STATUS result);
    // A file that failed on the line is tried again once the reader is back.
    void OnRetrying(const QString& file, int attempt, int attempts);
    void OnCancel();

    bool IsFetchMode() const { return m_fetchMode; }
    // A fetch job of this dialog may be cancelled too (titles copied home): what it has not
    // finished is left behind. The fetch of the reader's titles and markups runs to its end.
    void AllowCancellingFetch() { m_fetchCancellable = true; }
    // The bytes a fetch job will bring as the reader lists them: unlike a send's files, the
    // job itself cannot know them.
    void ExpectFetchedBytes(std::uint64_t bytes);

protected:
    bool event(QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // localFailure: the file of this computer that failed, and why (LocalFileFailure).
    void ShowTransferError(EB_ERR_STATUS error, const std::string& localFailure);
    void GrowToFit();
    void ResetProgress();
    void Finish(int doneCode);

    CLXJobStarter& m_jobs;
    UserPrompts& m_prompts;
    std::shared_ptr<ProgressWindowBridge> m_bridge;
    std::shared_ptr<CLXTransferJob> m_job;
    QPointer<QObject> m_notifyWindow;
    bool m_fetchMode = false;
    bool m_fetchCancellable = false;
    bool m_errorShown = false;
    bool m_finished = false;
    std::uint32_t m_expectedBytes = 0;
    lumo::ProgressCounter m_counter;

    QLabel* m_titleInfo;
    QLabel* m_status;
    QProgressBar* m_fileProgress;
    QLabel* m_filePercent;
    QLabel* m_total;
    QProgressBar* m_jobProgress;
    QLabel* m_jobPercent;
    QPushButton* m_cancel;
};
