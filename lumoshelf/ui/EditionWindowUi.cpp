/*
 * Gives the edition build its dialogs, each parented to parent_: one for editing the choices, the
 * progress window, and one asking for a user name and password. The caller's values are
 * overwritten only when a dialog is accepted. The progress window is returned already shown, and
 * the caller owns it.
 */
#include "ui/EditionWindowUi.h"

#include "ui/EditionDialog.h"
#include "ui/EditionProgressDialog.h"
#include "widgets/CredentialDialog.h"
#include "widgets/TextConversion.h"

bool EditionWindowUi::EditEdition(EditionChoices& choices) {
    EditionDialog dialog(choices, parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    choices = dialog.choices();
    return true;
}

std::unique_ptr<IEditionProgress> EditionWindowUi::OpenBuildProgress() {
    auto dialog = std::make_unique<EditionProgressDialog>(parent_);
    dialog->show();
    return dialog;
}

bool EditionWindowUi::AskCredentials(const std::string& url, std::string& user,
                                     std::string& password) {
    CredentialDialog dialog(toQString(url), parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    user = toBytes(dialog.user());
    password = toBytes(dialog.password());
    return true;
}
