/*
 * Runs the software update in a modal dialog. CSoftwareUpdate drives the requests and calls back
 * through the Runner methods here. The request thread's events arrive as posted app messages,
 * which event() hands back to the update on the window's thread. A package is sent with the
 * progress dialog, whose result returns as WM_APP_TRANSFER_DONE. After a good send, a worker
 * thread reopens the link and a timer waits for the reader before the update goes on.
 */
#include "online/LXUpdateDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "library/StringIds.h"
#include "online/ClientFields.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TransferWorker.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/CatalogueTranslator.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"

namespace {

constexpr int kReconnectPollMs = 200;
constexpr int kReconnectTicks = 100;  // 20 s for the reader to come back with its new software

QString PayloadText(QEvent* event) {
    const auto* payload =
        dynamic_cast<const TextPayload*>(static_cast<AppMessageEvent*>(event)->payload());
    return payload ? payload->text : QString();
}

}  // namespace

CLXUpdateDlg::CLXUpdateDlg(QWidget* parent, CLXTransferWorker& worker, UserPrompts& prompts,
                           std::shared_ptr<AppMessageTarget> mainWindow, std::string programVersion)
    : QDialog(parent),
      m_worker(worker),
      m_prompts(prompts),
      m_mainWindow(std::move(mainWindow)),
      m_self(std::make_shared<AppMessageTarget>(this)),
      m_events(m_mainWindow, m_self),
      m_credentials(this),
      m_update(worker.Settings(), m_events, &m_credentials, *this, std::move(programVersion)),
      m_log(new QPlainTextEdit),
      m_status(new QLabel(countText("Downloaded %n byte", "Downloaded %n bytes", 0))),
      m_cancel(new QPushButton(tr("Cancel"))) {
    setWindowTitle(tr("Update Now"));
    setModal(true);
    m_log->setObjectName("log");
    m_log->setReadOnly(true);
    m_log->setAccessibleName(tr("Update log"));
    m_log->setMinimumSize(460, 200);
    m_status->setObjectName("status");
    m_cancel->setObjectName("cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &CLXUpdateDlg::reject);
    m_reconnect.setInterval(kReconnectPollMs);
    connect(&m_reconnect, &QTimer::timeout, this, &CLXUpdateDlg::WaitForReader);
}

CLXUpdateDlg::~CLXUpdateDlg() {
    // The request thread reports into this dialog, and the link is reopened for it: both end
    // before the dialog does.
    m_update.Cancel();
    if (m_reopen.joinable()) m_reopen.join();
    m_self->detach();
}

int CLXUpdateDlg::exec() {
    m_worker.SetFirmwareMode(1);
    // When Begin fails the dialog is never shown and Rejected is returned; the firmware mode is
    // still set back to 0 below.
    const int result = m_update.Begin() ? QDialog::exec() : QDialog::Rejected;
    m_update.Cancel();
    m_worker.SetFirmwareMode(0);
    return result;
}

void CLXUpdateDlg::reject() {
    // Stopping the timer first keeps WaitForReader from moving the update on after the dialog has
    // closed.
    m_reconnect.stop();
    if (m_update.IsRequestRunning()) {
        m_update.Cancel();
        m_mainWindow->post(WM_APP_ONLINE_END);
    }
    QDialog::reject();
}

bool CLXUpdateDlg::event(QEvent* event) {
    const auto type = static_cast<unsigned>(event->type());
    const auto* message = dynamic_cast<AppMessageEvent*>(event);
    switch (type) {
        case WM_APP_UPDATE_STEP:
            m_update.Step();
            return true;
        case WM_APP_DOWNLOAD_PROGRESS:
            // The completion marker is added after the last count, e.g. "Downloaded 5120 bytes:
            // Done".
            if (static_cast<std::uint64_t>(message->lParam()) == COnlineEvents::kReplyComplete) {
                m_status->setText(tr("%1: Done").arg(m_status->text()));
            } else {
                m_status->setText(
                    countText("Downloaded %n byte", "Downloaded %n bytes", message->lParam()));
            }
            return true;
        case WM_APP_UPDATE_COUNT:
            m_update.OnCount(static_cast<int>(message->wParam()));
            return true;
        case WM_APP_UPDATE_FILE:
            m_update.OnFile(toBytes(PayloadText(event)));
            return true;
        case WM_APP_TRANSFER_DONE:
            OnSent(message->wParam() == 0);
            return true;
        case WM_APP_OPEN_URL:
            OnPage(PayloadText(event));
            return true;
        case WM_APP_REQUEST_ENDED:
            m_update.OnRequestEnded();
            // Once the update has stopped nothing more will come, so the button reads Close.
            if (m_update.Stopped()) m_cancel->setText(tr("Close"));
            return true;
        default:
            return QDialog::event(event);
    }
}

void CLXUpdateDlg::AppendLog(const std::string& text) {
    // The text always goes at the end, wherever the user left the cursor.
    m_log->moveCursor(QTextCursor::End);
    m_log->insertPlainText(toQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

std::optional<ReaderDescription> CLXUpdateDlg::Reader() {
    // A reader that is busy for a moment after a file is still the connected reader.
    if (!m_worker.IsConnected()) return std::nullopt;
    return DescribeReader(m_worker);
}

void CLXUpdateDlg::SendToReader(const std::string& path) {
    auto* progress = new CLXProgressDlg(this, m_worker, m_prompts);
    progress->StartSendOne(path, this);
}

// Posting instead of calling Step lets the caller finish before the next step runs from the event
// loop.
void CLXUpdateDlg::ScheduleStep() { postAppMessage(this, WM_APP_UPDATE_STEP); }

void CLXUpdateDlg::OnSent(bool sent) {
    // A failed send goes straight back to the update; only a good one waits for the reader.
    if (!sent) {
        m_update.OnSendDone(false);
        return;
    }
    // The reader runs its new software now: the link is opened afresh so that the next request
    // tells the server the version it reports. Closing the link waits for a reader that is busy
    // or restarting, so it is not done on the window's thread.
    if (m_reopen.joinable()) m_reopen.join();
    // This is set before the thread starts, so the first timer tick already sees the reopen under
    // way.
    m_reopening = true;
    m_reopen = std::thread([this] {
        try {
            m_worker.Disconnect();
            m_worker.Connect(nullptr, 0);
        } catch (...) {
            // Nothing leaves the thread: the wait below gives up in time.
        }
        m_reopening = false;
    });
    m_reconnectTicks = 0;
    m_reconnect.start();
}

void CLXUpdateDlg::WaitForReader() {
    // Ticks are not counted while the link is still being reopened.
    if (m_reopening) return;
    // After the reopen, the update goes on as soon as the reader is connected, or after 100 ticks
    // of 200 ms without it. In both cases the send is reported as done.
    if (m_worker.GetEbConnectState() != EB_ERR_STATUS_CONNECTED &&
        ++m_reconnectTicks < kReconnectTicks)
        return;
    m_reconnect.stop();
    // The thread has already cleared m_reopening, so this join does not wait on the reader.
    m_reopen.join();
    m_update.OnSendDone(true);
}

void CLXUpdateDlg::TellPageNotShown(const QString& told) {
    AppendLog("\r\n" + toBytes(told) + "\r\n");
}

void CLXUpdateDlg::OnPage(const QString& url) {
    m_update.OnUrl();
    m_mainWindow->post(WM_APP_OPEN_URL, 0, 0, std::make_unique<TextPayload>(url));
    m_cancel->setText(uiString(ids::kDone));
    // With no package sent, the dialog closes at once; otherwise it stays open on its log with the
    // button reading Done.
    if (m_update.FilesSent() == 0) accept();
}
