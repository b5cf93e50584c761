/*
 * Modal dialog that fetches the reader's title list on a thread of its own and closes itself with
 * the outcome. The constructor schedules StartFetch, the fetch thread posts its result back to the
 * dialog's thread, which calls done, and the destructor joins the thread.
 */
#include "transfers/TitleListFetchDlg.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "library/StringIds.h"
#include "transfers/TransferWorker.h"

TitleListFetchDlg::TitleListFetchDlg(QWidget* parent, CLXTransferWorker& worker, std::string path,
                                     unsigned connection)
    : QDialog(parent), worker_(worker), path_(std::move(path)), connection_(connection) {
    setWindowTitle(tr("Uploading Title Information"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("Retrieving title information from your Lumo eBook - please be patient...")));
    // The dialog is on the screen before the fetch starts.
    QTimer::singleShot(500, this, &TitleListFetchDlg::StartFetch);
}

TitleListFetchDlg::~TitleListFetchDlg() {
    if (fetch_.joinable()) fetch_.join();
}

// An empty path ends the dialog at once with the failure code, without using the link.
void TitleListFetchDlg::StartFetch() {
    if (path_.empty()) {
        done(ids::kTitleListFetchFailed);
        return;
    }
    fetch_ = std::thread([this] {
        int result = EB_ERR_GENERAL_ERROR;
        try {
            result = worker_.FetchFile("__TITLES", path_, 0, nullptr, "List of Titles", 0, 1,
                                       lumo::kContextTitleList, connection_);
        } catch (...) {
            // Nothing leaves the thread: the fetch failed.
        }
        // Queued with this dialog as context, so done runs on the dialog's thread and never on the
        // fetch thread.
        QMetaObject::invokeMethod(
            this,
            [this, result] { done(result == EB_ERR_SUCCESS ? 0 : ids::kTitleListFetchFailed); },
            Qt::QueuedConnection);
    });
}
