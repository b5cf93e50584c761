/*
 * The Misc page covers three things: the reader's auto timeout in minutes, the markup upload
 * choice stored per reader in the settings store, and a button that opens the format dialog.
 * OnFirstShow fills the spin box from the reader's shutdown time and the radio buttons from the
 * setting kept under the reader's device ID. It then starts tracking edits to the timeout. OnApply
 * always stores the upload choice when the device ID is known. Only a changed timeout writes a
 * command and appends a "misc" copy of the command file to the send list.
 */
#include "settings/LXPageMisc.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "library/SettingsStore.h"
#include "settings/LXFormatDlg.h"
#include "transfers/ReaderTitlesSync.h"
#include "transfers/TransferWorker.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// The spin box takes 0 to 99 minutes. The reader's timeout is stored in seconds.
constexpr int kMaxTimeoutMinutes = 99;
constexpr int kSecondsPerMinute = 60;
using lumo::kUploadAlways;
using lumo::kUploadMarkupsKey;
using lumo::kUploadNever;
using lumo::kUploadPrompt;

// The caption names the reader by its identity, or by "unknown" when none could be read.
QString SyncCaption(const QString& readerIdentity) {
    return CLXPageMisc::tr("On connection to <%1>\nsynchronize title & markup information:")
        .arg(readerIdentity);
}

QRadioButton* Choice(const QString& text, const char* objectName) {
    auto* button = new QRadioButton(text);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

CLXPageMisc::CLXPageMisc(CLXTransferWorker& worker, std::vector<std::string>& sendList,
                         UserPrompts& prompts, QWidget* parent)
    : CLXConfigPage(tr("Misc"), worker, sendList, prompts, parent),
      m_worker(worker),
      m_settings(worker.Settings()),
      m_timeout(new QSpinBox),
      m_syncCaption(new QLabel),
      m_always(Choice(tr("&Always"), "uploadAlways")),
      m_never(Choice(tr("&Never"), "uploadNever")),
      m_prompt(Choice(tr("&Prompt"), "uploadPrompt")) {
    m_timeout->setObjectName("autoTimeout");
    m_syncCaption->setTextFormat(Qt::PlainText);
    m_timeout->setRange(0, kMaxTimeoutMinutes);
    m_syncCaption->setObjectName("syncCaption");
    m_syncCaption->setTextFormat(Qt::PlainText);
    auto* format = new QPushButton(tr("&Format eBook..."));
    format->setObjectName("formatReader");

    auto* timeoutForm = new QFormLayout;
    auto* timeoutLabel = new QLabel(tr("Auto &Timeout (min)"));
    timeoutLabel->setBuddy(m_timeout);
    timeoutForm->addRow(timeoutLabel, m_timeout);
    auto* choices = new QVBoxLayout;
    // The 20-pixel left margin indents the three choices under the caption.
    choices->setContentsMargins(20, 0, 0, 0);
    for (QRadioButton* choice : {m_always, m_never, m_prompt}) choices->addWidget(choice);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(timeoutForm);
    layout->addSpacing(12);
    layout->addWidget(m_syncCaption);
    layout->addLayout(choices);
    layout->addSpacing(12);
    layout->addWidget(format, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(format, &QPushButton::clicked, this, &CLXPageMisc::OnFormatReader);
}

void CLXPageMisc::OnFirstShow() {
    FillTimeout();
    // The filled text is recorded so that TimeoutChanged can tell a user edit from the page's own
    // fill.
    m_filledTimeout = m_timeout->text();
    FillUploadChoice();
    // Connected after the page filled the box, so that only the user's changes count.
    connect(m_timeout, &QSpinBox::textChanged, this, [this] { m_timeoutChanged = true; });
}

void CLXPageMisc::FillTimeout() {
    long seconds = 0;
    if (Reader().GetStatus()->GetShutdownTime(seconds) == EB_ERR_SUCCESS) {
        // Seconds are turned into whole minutes by integer division: 150 s shows as 2. A value
        // above 99 minutes, such as 7200 s giving 120, is clamped by the spin box to 99.
        m_timeout->setValue(static_cast<int>(seconds / kSecondsPerMinute));
    } else {
        // When the shutdown time cannot be read, the box is left empty instead of showing 0.
        m_timeout->clear();
    }
}

void CLXPageMisc::FillUploadChoice() {
    tPI_STRING deviceId;
    // m_readerId stays empty if the device ID cannot be read.
    if (Reader().GetStatus()->GetDeviceID(deviceId) == EB_ERR_SUCCESS) m_readerId = deviceId.str();
    if (m_readerId.empty()) {
        // Without the reader's identity there is no reader setting to show or store.
        m_syncCaption->setText(SyncCaption(QStringLiteral("unknown")));
        for (QRadioButton* choice : {m_always, m_never, m_prompt}) choice->setEnabled(false);
        return;
    }
    m_syncCaption->setText(SyncCaption(toQString(m_readerId)));
    // kUploadPrompt is the starting value. Any stored number other than always or never also
    // selects Prompt.
    std::uint32_t stored = kUploadPrompt;
    m_settings.ReadNumber(m_readerId, kUploadMarkupsKey, stored);
    (stored == kUploadAlways  ? m_always
     : stored == kUploadNever ? m_never
                              : m_prompt)
        ->setChecked(true);
}

// With no button checked, the choice reads as Prompt.
std::uint32_t CLXPageMisc::ChosenUpload() const {
    if (m_always->isChecked()) return kUploadAlways;
    if (m_never->isChecked()) return kUploadNever;
    return kUploadPrompt;
}

bool CLXPageMisc::TimeoutChanged() const {
    // The spin box reports no text that is not a number yet, such as an emptied box.
    return m_timeoutChanged || m_timeout->text() != m_filledTimeout;
}

bool CLXPageMisc::OnApply() {
    const bool timeoutChanged = TimeoutChanged();
    // Only a changed timeout is validated, so an untouched empty box does not block the apply.
    if (timeoutChanged && !m_timeout->hasAcceptableInput()) {
        Prompts().tell(programName(),
                       tr("Please enter an integer between %1 and %2.")
                           .arg(m_timeout->minimum())
                           .arg(m_timeout->maximum()),
                       UserPrompts::Icon::Exclamation);
        m_timeout->setFocus();
        return false;
    }
    // The upload choice is written on every successful apply once the reader ID is known, whether
    // or not it changed.
    if (!m_readerId.empty()) m_settings.WriteNumber(ChosenUpload(), m_readerId, kUploadMarkupsKey);
    if (!timeoutChanged) return true;
    CLumoCmd& cmd = *Reader().GetCmds();
    cmd.ReOpen();
    // Minutes go back to seconds, so 2 becomes 120. A shown value of 2 that came from 150 s is
    // sent as 120 only when the user changes the timeout.
    cmd.SetAutoTimeOut(m_timeout->value() * kSecondsPerMinute);
    cmd.Close();
    return AppendCommandFileCopy("misc");
}

void CLXPageMisc::OnFormatReader() {
    // The dialog lives on the stack, and exec blocks until it closes.
    CLXFormatDlg dialog(this, m_worker, Prompts());
    dialog.exec();
}
