/*
 * A modal dialog that formats the Lumo eBook only after the user types the confirmation word from
 * the string table. On OK, accept checks the word and has WriteFormatCommand write a format
 * command into the worker's command file. It then starts a progress dialog that sends that file.
 * From that point m_sending blocks OK and Cancel. The dialog closes only when event() receives
 * WM_APP_TRANSFER_DONE, which clears m_sending and accepts. Any failure is shown through
 * UserPrompts with a stop icon, and the dialog stays open.
 */
#include "settings/LXFormatDlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "transfers/LXProgressDlg.h"
#include "transfers/TransferWorker.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// Plain text format stops Qt from treating text that looks like markup, such as the asterisks or
// quotes used here, as rich text.
QLabel* Line(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

CLXFormatDlg::CLXFormatDlg(QWidget* parent, CLXTransferWorker& worker, UserPrompts& prompts)
    : QDialog(parent),
      m_worker(worker),
      m_prompts(prompts),
      m_confirmation(new QLineEdit),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)) {
    setWindowTitle(tr("Format Lumo eBook"));
    setModal(true);
    m_confirmation->setObjectName("confirmation");
    m_confirmation->setMaximumWidth(80);

    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* instruction = Line(tr("To format your Lumo eBook, enter \"%1\" in the edit "
                                "box then press the \"OK\" button.")
                                 .arg(toQString(LXString(ids::kFormatConfirmationWord))));
    instruction->setObjectName("instruction");
    m_confirmation->setAccessibleName(tr("Confirmation word"));
    // The instruction text, including the confirmation word, becomes the edit box's accessible
    // description, so a screen reader announces which word to type.
    m_confirmation->setAccessibleDescription(instruction->text());

    auto* grid = new QGridLayout(this);
    // The warning icon spans rows 0 and 1 of column 0, beside the two warning lines.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Line(QStringLiteral("***Warning*** ")), 0, 1);
    grid->addWidget(Line(tr("All content on your Lumo eBook will be lost!!")), 1, 1);
    grid->addWidget(instruction, 2, 1);
    grid->addWidget(Line(tr("When formatting is complete, you will have to reinstall the "
                            "LumoEngine.")),
                    3, 1);
    grid->addWidget(m_confirmation, 4, 1);
    // The button box spans both columns of the last row.
    grid->addWidget(m_buttons, 5, 0, 1, 2);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CLXFormatDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CLXFormatDlg::reject);
}

void CLXFormatDlg::accept() {
    if (m_sending) return;
    // The comparison is exact and case-sensitive, so any difference in case or surrounding spaces
    // counts as a wrong word.
    if (m_confirmation->text() != toQString(LXString(ids::kFormatConfirmationWord))) {
        ShowError(tr("You must enter the correct confirmation."));
        return;
    }
    // If the command cannot be written, nothing is sent and the dialog stays open for another try.
    if (!WriteFormatCommand()) {
        ShowError(tr("Error trying to format your Lumo eBook"));
        return;
    }
    // One format per opening: the dialog now only waits for the job's end.
    m_sending = true;
    m_buttons->setEnabled(false);
    m_confirmation->setEnabled(false);
    // The progress dialog is parented to this dialog, so Qt deletes it along with the dialog.
    auto* progress = new CLXProgressDlg(this, m_worker, m_prompts);
    // Only the command file's path is sent. This dialog is given as the second argument, and
    // event() below is where the transfer's end closes it.
    progress->StartSendJob({m_worker.GetCmds()->GetPath()}, this);
}

// Reopens the command file and asks the worker for the reader's version and identifier. InitDir is
// written only when that query succeeds. The file is closed on both paths. The result is true only
// if the identifier was known and no write into the file failed.
bool CLXFormatDlg::WriteFormatCommand() {
    CLumoCmd& cmd = *m_worker.GetCmds();
    cmd.ReOpen();
    std::string version;
    std::string identifier;
    const bool known = m_worker.GetVersionAndId(version, identifier) == EB_ERR_SUCCESS;
    if (known) cmd.InitDir(identifier.c_str());
    cmd.Close();
    return known && !cmd.WriteFailed();
}

void CLXFormatDlg::reject() {
    // While the format is sent, only the progress dialog's Cancel ends it.
    if (!m_sending) QDialog::reject();
}

bool CLXFormatDlg::event(QEvent* event) {
    // The event type is cast to unsigned so it can be compared with the application message
    // number.
    if (static_cast<unsigned>(event->type()) == WM_APP_TRANSFER_DONE) {
        m_sending = false;
        // This calls the base accept directly, skipping this class's accept, which would otherwise
        // recheck the word and send a second time.
        QDialog::accept();
        return true;
    }
    return QDialog::event(event);
}

void CLXFormatDlg::ShowError(const QString& text) {
    m_prompts.tell(programName(), text, UserPrompts::Icon::Stop);
}
