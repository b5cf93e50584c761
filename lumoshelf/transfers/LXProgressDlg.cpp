#include "transfers/LXProgressDlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "transfers/LXTransfer.h"
#include "transfers/ProgressWindowBridge.h"
#include "transfers/TransferErrorText.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

constexpr std::uint8_t kDialogTransferOption = 1;
constexpr int kDoneFinished = 0;
constexpr int kDoneCancelled = EB_ERR_OPERATION_CANCELLED;

QLabel* AddValue(QGridLayout* grid, int row, const char* label, const char* name) {
    auto* value = new QLabel;
    value->setObjectName(name);
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(260);
    auto* heading = new QLabel(QString::fromLatin1(label));
    // The heading labels the value for a screen reader, which reads both as the value changes.
    heading->setBuddy(value);
    grid->addWidget(heading, row, 0);
    grid->addWidget(value, row, 1, 1, 2);
    return value;
}

QProgressBar* AddBar(QGridLayout* grid, int row, const char* name, QLabel*& percent,
                     const char* percentName) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    percent = new QLabel;
    percent->setObjectName(percentName);
    percent->setMinimumWidth(40);
    grid->addWidget(bar, row, 1);
    grid->addWidget(percent, row, 2);
    return bar;
}

}  // namespace

CLXProgressDlg::CLXProgressDlg(QWidget* parent, CLXJobStarter& jobs, UserPrompts& prompts)
    : QDialog(parent),
      m_jobs(jobs),
      m_prompts(prompts),
      m_bridge(std::make_shared<ProgressWindowBridge>(this)) {
    setWindowTitle(tr("Sending Title"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    m_titleInfo = AddValue(grid, 0, "Title:", "titleInfo");
    m_status = AddValue(grid, 1, "Status:", "status");
    m_fileProgress = AddBar(grid, 2, "fileProgress", m_filePercent, "filePercent");
    m_total = AddValue(grid, 3, "Total:", "total");
    m_jobProgress = AddBar(grid, 4, "jobProgress", m_jobPercent, "jobPercent");
    m_fileProgress->setAccessibleName(tr("Progress of this file"));
    m_jobProgress->setAccessibleName(tr("Progress of all files"));
    m_cancel = new QPushButton(tr("Cancel"));
    m_cancel->setObjectName("cancel");
    grid->addWidget(m_cancel, 5, 2);
    connect(m_cancel, &QPushButton::clicked, this, &CLXProgressDlg::OnCancel);
}

CLXProgressDlg::~CLXProgressDlg() { m_bridge->Detach(); }

void CLXProgressDlg::ResetProgress() {
    m_counter.Reset();
    m_errorShown = false;
    m_finished = false;
    for (QLabel* label : {m_titleInfo, m_status, m_total, m_filePercent, m_jobPercent}) {
        label->clear();
    }
    m_cancel->setEnabled(true);
}

void CLXProgressDlg::StartSendJob(std::vector<std::string> files, QObject* notifyWindow,
                                  const lumo::ReaderConnection& reader) {
    m_notifyWindow = notifyWindow;
    ResetProgress();
    m_fetchMode = false;
    m_job = m_jobs.StartSend(std::move(files), kDialogTransferOption, m_bridge, reader);
    show();
}

void CLXProgressDlg::StartSendOne(const std::string& file, QObject* notifyWindow) {
    StartSendJob({file}, notifyWindow);
}

std::shared_ptr<CLXTransferJob> CLXProgressDlg::StartFetchJob(
    std::vector<std::string> remoteNames, std::vector<std::string> localPaths,
    QObject* notifyWindow, const lumo::ReaderConnection& reader) {
    m_notifyWindow = notifyWindow;
    ResetProgress();
    m_fetchMode = true;
    setWindowTitle(toQString(LXString(ids::kReadingTitlesCaption)));
    m_job = m_jobs.StartFetch(std::move(remoteNames), std::move(localPaths), kDialogTransferOption,
                              m_bridge, reader);
    show();
    return m_job;
}

void CLXProgressDlg::ExpectFetchedBytes(std::uint64_t bytes) {
    m_expectedBytes = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

int CLXProgressDlg::OnTransferProgress(std::unique_ptr<CLXTransfer> record) {
    if (m_finished) return 0;
    const std::uint32_t jobSize = m_job && m_job->Size() != 0 ? m_job->Size() : m_expectedBytes;
    const lumo::ProgressReport report{record->total, record->done, record->FileIndex(),
                                      record->FileCount(), jobSize};
    const lumo::ProgressTexts texts = m_counter.Report(report, lumo::ProgressCounter::Clock::now());
    m_status->setText(toQString(texts.status));
    if (texts.filePercent) {
        m_fileProgress->setValue(*texts.filePercent);
        m_filePercent->setText(tr("%1%").arg(*texts.filePercent));
    }
    if (texts.jobPercent) {
        m_jobProgress->setValue(*texts.jobPercent);
        m_jobPercent->setText(tr("%1%").arg(*texts.jobPercent));
    } else {
        m_jobPercent->clear();
    }
    m_total->setText(toQString(texts.total));
    m_titleInfo->setText(toQString(record->Description()));
    GrowToFit();

    const EB_ERR_STATUS error = record->EbError();
    // Even the last file's last report does not end the job: the job thread still puts that file
    // in place and counts it, and the starter reads both on WM_APP_TRANSFER_DONE. The job's end
    // does.
    if (error == EB_ERR_SUCCESS) return 0;
    if (error == EB_ERR_OPERATION_CANCELLED) return -2;
    if (!m_errorShown) {
        m_errorShown = true;
        // A file the reader refused is no fault of the file here, whatever error the
        // record carries.
        const std::string localFailure =
            lumo::IsLocalFileError(error)
                ? lumo::LocalFileFailure(record->localName, static_cast<int>(record->GetOsError()))
                : std::string();
        ShowTransferError(error, localFailure);
    }
    // A fetch job ends by itself at its first failure; its end closes the dialog.
    OnCancel();
    return -1;
}

void CLXProgressDlg::OnJobEnded(EB_ERR_STATUS result) {
    if (m_finished) return;
    if (result != EB_ERR_SUCCESS && result != EB_ERR_OPERATION_CANCELLED && !m_errorShown) {
        m_errorShown = true;
        ShowTransferError(result, m_job ? m_job->LocalFailure() : std::string());
    }
    Finish(result == EB_ERR_SUCCESS ? kDoneFinished : kDoneCancelled);
}

void CLXProgressDlg::OnRetrying(const QString& file, int attempt, int attempts) {
    if (m_finished) return;
    m_status->setText(tr("The line failed: retrying %1 (attempt %2 of %3)...")
                          .arg(file)
                          .arg(attempt)
                          .arg(attempts));
    m_fileProgress->setValue(0);
    m_filePercent->clear();
    GrowToFit();
}

// A longer title or file name widens the dialog rather than being cut; it never shrinks while it
// is open, so that it does not jump at every report.
void CLXProgressDlg::GrowToFit() {
    const int wanted = sizeHint().width();
    if (wanted > width()) resize(wanted, height());
}

void CLXProgressDlg::OnCancel() {
    if ((m_fetchMode && !m_fetchCancellable) || m_finished) return;
    m_cancel->setEnabled(false);
    m_jobs.CancelJob(m_job);
    Finish(kDoneCancelled);
}

void CLXProgressDlg::Finish(int doneCode) {
    if (m_finished) return;
    m_finished = true;
    if (m_notifyWindow) postAppMessage(m_notifyWindow, WM_APP_TRANSFER_DONE, doneCode);
    hide();
    deleteLater();
}

// The box does not run its own event loop here: the job's end, which deletes this dialog, may
// come while it is open. It belongs to the window that started the job.
void CLXProgressDlg::ShowTransferError(EB_ERR_STATUS error, const std::string& localFailure) {
    const lumo::TransferErrorText told = lumo::DescribeTransferError(error, localFailure);
    m_prompts.tellLater(parentWidget(), toQString(told.caption), toQString(told.text),
                        UserPrompts::Icon::Exclamation);
}

bool CLXProgressDlg::event(QEvent* event) {
    const auto type = static_cast<unsigned>(event->type());
    if (type == WM_APP_TRANSFER_PROGRESS) {
        auto* payload =
            dynamic_cast<TransferProgressPayload*>(static_cast<AppMessageEvent*>(event)->payload());
        if (payload != nullptr && payload->record) OnTransferProgress(std::move(payload->record));
        return true;
    }
    if (type == WM_APP_TRANSFER_RETRYING) {
        const auto* message = static_cast<AppMessageEvent*>(event);
        const auto* file = dynamic_cast<TextPayload*>(message->payload());
        OnRetrying(file ? file->text : QString(), static_cast<int>(message->wParam()),
                   static_cast<int>(message->lParam()));
        return true;
    }
    if (type == WM_APP_TRANSFER_JOB_ENDED) {
        OnJobEnded(static_cast<EB_ERR_STATUS>(static_cast<AppMessageEvent*>(event)->wParam()));
        return true;
    }
    return QDialog::event(event);
}

void CLXProgressDlg::reject() { OnCancel(); }

void CLXProgressDlg::closeEvent(QCloseEvent* event) {
    // Closing the window while the job runs only hides it: the job's end still reaches the
    // window that started it.
    event->ignore();
    hide();
}
