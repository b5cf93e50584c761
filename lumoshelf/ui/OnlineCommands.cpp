/*
 * Wires the main window's online actions and the messages the online code posts to the window. The
 * constructor adds a busy bar to the status bar, connects the update, address and upload actions,
 * and ties the reader link, the list selection and the model reset to updateActions. The begin and
 * end messages keep a count of running requests that decides whether the bar shows. While
 * openSoftwareUpdate's modal dialog runs, update_ points at it: that disables the update action
 * and sends boxes and browser failures to the dialog. Deferred work goes through prompts_.queue()
 * and checks a QPointer to this first.
 */
#include "ui/OnlineCommands.h"

#include <strings.h>
#include <QAction>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QStatusBar>

#include <filesystem>

#include "library/LXLibraryDoc.h"
#include "library/StartupSettings.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "online/LXUpdateDlg.h"
#include "online/UpdateReminderDlg.h"
#include "online/WebAddresses.h"
#include "transfers/TransferWorker.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ReaderWindowLink.h"
#include "ui/TitleListModel.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

namespace {

// Wide enough for the web addresses people type.
constexpr int kAddressDialogWidth = 520;
// How long the status bar says that a page is being opened.
constexpr int kPageStatusMs = 5000;

QString textOf(const AppMessageEvent& message) {
    // Returns an empty string when the message has no payload or the payload is not a TextPayload.
    const auto* payload = dynamic_cast<const TextPayload*>(message.payload());
    return payload ? payload->text : QString();
}

}  // namespace

OnlineCommands::OnlineCommands(MainWindow& window, CLXLibraryDoc& document,
                               CLXTransferWorker& worker, ReaderWindowLink& link,
                               UserPrompts& prompts)
    : QObject(&window),
      window_(window),
      document_(document),
      worker_(worker),
      link_(link),
      prompts_(prompts),
      activity_(new QProgressBar(&window)) {
    activity_->setObjectName("onlineActivity");
    // A range of 0 to 0 makes the bar a busy indicator with no percentage. It stays hidden until a
    // request begins.
    activity_->setRange(0, 0);
    activity_->setMaximumWidth(80);
    activity_->setToolTip(tr("Talking to the Orvane server"));
    activity_->hide();
    window_.statusBar()->addPermanentWidget(activity_);

    const OnlineActions& actions = window_.onlineActions();
    connect(actions.softwareUpdate, &QAction::triggered, this, &OnlineCommands::openSoftwareUpdate);
    connect(actions.addFromAddress, &QAction::triggered, this, [this] { addTitleFromAddress(); });
    connect(actions.uploadTitles, &QAction::triggered, this, &OnlineCommands::uploadSelectedTitles);
    // Adding from an address is always enabled; updateActions sets the state of the other two
    // actions.
    actions.addFromAddress->setEnabled(true);
    connect(&link_, &ReaderWindowLink::readerReadyChanged, this, &OnlineCommands::updateActions);
    const CLibListView& list = window_.listView();
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OnlineCommands::updateActions);
    connect(&list.titleModel(), &QAbstractItemModel::modelReset, this,
            &OnlineCommands::updateActions);
    // The handlers are registered before the first updateActions, so the window has them from
    // construction on.
    handleMessages();
    updateActions();
}

void OnlineCommands::handleMessages() {
    window_.setAppMessageHandler(WM_APP_SHOW_ERROR, [this](const AppMessageEvent& message) {
        const auto* payload = dynamic_cast<const TextPayload*>(message.payload());
        if (!payload) return;
        // A nonzero wParam picks the stop icon, and zero picks information.
        prompts_.tellLater(
            boxOwner(), payload->caption, payload->text,
            message.wParam() != 0 ? UserPrompts::Icon::Stop : UserPrompts::Icon::Information);
    });
    window_.setAppMessageHandler(WM_APP_STATUS_TEXT, [this](const AppMessageEvent& message) {
        window_.statusBar()->showMessage(textOf(message));
    });
    window_.setAppMessageHandler(WM_APP_ONLINE_BEGIN, [this](const AppMessageEvent&) {
        // With begin, begin, end the count is 1 and the bar stays visible. An extra end message is
        // clamped at zero, so the next begin shows the bar again.
        activity_->setVisible(++requestsRunning_ > 0);
    });
    window_.setAppMessageHandler(WM_APP_ONLINE_END, [this](const AppMessageEvent&) {
        requestsRunning_ = std::max(requestsRunning_ - 1, 0);
        activity_->setVisible(requestsRunning_ > 0);
    });
    window_.setAppMessageHandler(
        WM_APP_OPEN_URL, [this](const AppMessageEvent& message) { showPage(textOf(message)); });
    window_.setAppMessageHandler(WM_APP_NEED_UPDATE, [this](const AppMessageEvent&) {
        // The reminder is queued rather than shown inside the handler. self is checked again after
        // exec, because the modal loop may outlive this object. Accepting posts the update
        // message, which queues openSoftwareUpdate in turn.
        prompts_.queue().post(&window_, [self = QPointer(this)] {
            if (!self) return;
            UpdateReminderDlg reminder(&self->window_);
            if (reminder.exec() == QDialog::Accepted && self)
                postAppMessage(&self->window_, WM_APP_UPDATE_SOFTWARE);
        });
    });
    window_.setAppMessageHandler(WM_APP_UPDATE_SOFTWARE, [this](const AppMessageEvent&) {
        prompts_.queue().post(&window_, [self = QPointer(this)] {
            if (self) self->openSoftwareUpdate();
        });
    });
    window_.setAppMessageHandler(WM_APP_ADD_TITLE, [this](const AppMessageEvent& message) {
        window_.openCommandLineFile(textOf(message), MainWindow::FileAfterwards::Remove);
    });
    // Reader software that comes while no update dialog is open is not sent anywhere.
    window_.setAppMessageHandler(WM_APP_UPDATE_FILE, [](const AppMessageEvent& message) {
        // The error_code overload keeps a failed removal from throwing, and the failure is
        // dropped.
        std::error_code ignored;
        std::filesystem::remove(toBytes(textOf(message)), ignored);
    });
}

void OnlineCommands::openSoftwareUpdate() {
    // The dialog lives on the stack, so opening it twice is refused. update_ is set only for the
    // duration of exec, during which updateActions disables the action and boxOwner returns the
    // dialog.
    if (update_) return;
    CLXUpdateDlg dialog(&window_, worker_, prompts_, window_.messageTarget(), ProductVersion());
    update_ = &dialog;
    updateActions();
    dialog.exec();
    update_ = nullptr;
    updateActions();
}

QWidget* OnlineCommands::boxOwner() const {
    // The cast gives both branches of the conditional the same QWidget pointer type.
    return update_ ? static_cast<QWidget*>(update_.data()) : &window_;
}

void OnlineCommands::addTitleFromAddress(const QString& typed) {
    QInputDialog dialog(&window_);
    dialog.setWindowTitle(tr("Add a Title"));
    dialog.setLabelText(uiString(ids::kAddTitleFromUrlPrompt));
    dialog.setTextValue(typed);
    // The width is fixed while the height stays the dialog's own suggestion.
    dialog.resize(kAddressDialogWidth, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return;
    const QString address = dialog.textValue().trimmed();
    if (address.isEmpty()) return;
    // CompleteTitleAddress completes the trimmed address before the library opens it. The callback
    // reopens this dialog prefilled with the typed text, and only while this object still exists.
    window_.openDocument(toQString(CompleteTitleAddress(toBytes(address))),
                         [guard = QPointer<OnlineCommands>(this), address] {
                             if (guard) guard->addTitleFromAddress(address);
                         });
}

// Only the user's own titles (owner "[none]") whose files are here go to the web site; a command
// that sends none of the selected titles says why.
void OnlineCommands::uploadSelectedTitles() {
    const std::string noOwner = LXString(ids::kNoOwner);
    int sent = 0;
    for (const int index : window_.listView().selectedCards()) {
        const CLXCard& card = document_.CardAt(index);
        std::error_code error;
        // The owner is compared case-insensitively with the no-owner string. The error_code form
        // of is_regular_file keeps an unreadable path from throwing, and the title is simply
        // skipped.
        if (strcasecmp(card.username.c_str(), noOwner.c_str()) != 0 ||
            !std::filesystem::is_regular_file(card.storedPath, error))
            continue;
        std::string refused;
        const std::string address = UploadAddress(worker_.Settings(), card.storedPath, refused);
        // A refusal or a missing address ends the whole command at once. Titles before it have
        // already been posted, and no none-sent box follows.
        if (!refused.empty()) {
            prompts_.tellLater(boxOwner(), programName(), toQString(refused),
                               UserPrompts::Icon::Stop);
            return;
        }
        if (address.empty()) {
            prompts_.tellLater(boxOwner(), programName(),
                               tr("No upload address for the web site is set. Type the address "
                                  "the web site gave you as \"Upload address\" in Edit ▸ "
                                  "Preferences, then send the titles again."),
                               UserPrompts::Icon::Stop);
            return;
        }
        // The address is posted as an open-page message, so it reaches showPage through the same
        // handler as pages from the online code.
        postAppMessage(&window_, WM_APP_OPEN_URL, 0, 0,
                       std::make_unique<TextPayload>(toQString(address)));
        ++sent;
    }
    // This box appears only when the loop ran to the end without posting any title.
    if (sent == 0) {
        prompts_.tellLater(boxOwner(), programName(),
                           tr("None of the selected titles can go to the web site: only titles "
                              "you made yourself (their owner is \"%1\") whose files are on this "
                              "computer are sent there.")
                               .arg(toQString(noOwner)),
                           UserPrompts::Icon::Information);
    }
}

void OnlineCommands::showPage(const QString& url) {
    QString status = uiString(ids::kOpeningUrl);
    // The "%s" in the status text is replaced with the address, and the text clears after five
    // seconds. When the browser starts, nothing more happens.
    window_.statusBar()->showMessage(status.replace(QStringLiteral("%s"), url), kPageStatusMs);
    if (prompts_.openUrl(url)) return;
    window_.statusBar()->clearMessage();
    const QString told = uiMessage(ids::kBrowserNotStarted) + QStringLiteral("\n\n") +
                         tr("The page is %1. Open it in a web browser of your own, or choose a "
                            "default web browser in the settings of your desktop.")
                             .arg(url);
    if (update_) {
        update_->TellPageNotShown(told);
        return;
    }
    // exchange returns the old flag and sets it. If a box is already queued, this failure adds
    // none. The queued box clears the flag before it shows, so a later failure can queue a new
    // one. Three failures before the first box appears give one box.
    if (std::exchange(browserFailureWaiting_, true)) return;
    prompts_.queue().post(&window_, [self = QPointer(this), told] {
        if (!self) return;
        self->browserFailureWaiting_ = false;
        self->prompts_.tell(programName(), told, UserPrompts::Icon::Stop);
    });
}

void OnlineCommands::updateActions() {
    const OnlineActions& actions = window_.onlineActions();
    // Software update needs a ready reader and no update already open; upload needs any selected
    // title.
    actions.softwareUpdate->setEnabled(link_.isReaderReady() && !update_);
    actions.uploadTitles->setEnabled(window_.listView().selectionModel()->hasSelection());
}
