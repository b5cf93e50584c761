/*
 * Builds the actions of the reader commands and of the maker's web-site commands; the given parent
 * owns them. Every command except Keep Categories comes from disabledAction, which makes it
 * disabled with an icon looked up by name and a status-bar tip. Keep Categories is checkable and
 * starts enabled and unchecked, and it has an object name so it can be found by name. Reader
 * captions and tips go through tr, while the online tips come from the string table.
 */
#include "ui/ReaderActions.h"

#include <QAction>
#include "library/StringIds.h"
#include "widgets/ActionIcons.h"
#include "widgets/UiStrings.h"

namespace {

// Makes an action that stays disabled until something enables it.
QAction* disabledAction(QObject* parent, const QString& text, const QString& icon,
                        const QString& tip) {
    auto* action = new QAction(actionIcon(icon), text, parent);
    action->setStatusTip(tip);
    action->setEnabled(false);
    return action;
}

}  // namespace

ReaderActions createReaderActions(QObject* parent) {
    ReaderActions actions;
    actions.send = disabledAction(parent, QObject::tr("&Send to Reader"), "go-down",
                                  QObject::tr("Send the selected titles to the Lumo eBook"));
    actions.readTitles = disabledAction(parent, QObject::tr("&Read Titles from Reader"), "go-up",
                                        QObject::tr("Read the list of titles on the Lumo eBook"));
    actions.readerSettings =
        disabledAction(parent, QObject::tr("Reader Se&ttings..."), "preferences-system",
                       QObject::tr("Show and change the settings of the Lumo eBook"));
    actions.serialPort =
        disabledAction(parent, QObject::tr("Serial &Port..."), "network-wired",
                       QObject::tr("Choose the serial port the Lumo eBook is connected to"));
    // This action is not disabled, so it can be toggled without a reader connected.
    actions.keepCategories = new QAction(QObject::tr("&Keep Categories on the Reader"), parent);
    actions.keepCategories->setObjectName("keepCategories");
    actions.keepCategories->setCheckable(true);
    actions.keepCategories->setStatusTip(QObject::tr(
        "Send the titles of the categories kept on the reader that it lacks, on every connection"));
    return actions;
}

// These tips are taken from the string table by id rather than through tr.
OnlineActions createOnlineActions(QObject* parent) {
    OnlineActions actions;
    actions.softwareUpdate =
        disabledAction(parent, QObject::tr("Software &Update..."), "system-software-update",
                       uiString(ids::kCheckForUpdatesPrompt));
    actions.addFromAddress =
        disabledAction(parent, QObject::tr("Add a Title from a &Web Address..."), "emblem-web",
                       uiString(ids::kAddTitleFromUrlPrompt));
    actions.uploadTitles = disabledAction(parent, QObject::tr("Send to the &Web Site"),
                                          "document-send", uiString(ids::kUploadTitlesPrompt));
    return actions;
}
