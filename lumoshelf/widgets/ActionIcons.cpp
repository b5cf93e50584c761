/*
 * Chooses a tool bar icon by theme name: the icon theme's own when it has one, otherwise a
 * widget-style standard icon from a fixed table, drawn with an outline by outlinedIcon.
 */
#include "widgets/ActionIcons.h"

#include <QApplication>
#include <QStyle>
#include <map>

#include "widgets/OutlinedIcon.h"

QIcon actionIcon(const QString& themeName) {
    // Built once, on the first call, and shared by every later call.
    static const std::map<QString, QStyle::StandardPixmap> fallbacks = {
        {"document-open", QStyle::SP_DialogOpenButton},
        {"folder-open", QStyle::SP_DirOpenIcon},
        {"edit-clear", QStyle::SP_DialogResetButton},
        {"edit-delete", QStyle::SP_TrashIcon},
        {"edit-clear-all", QStyle::SP_DialogDiscardButton},
        {"tag", QStyle::SP_FileDialogListView},
        {"document-properties", QStyle::SP_FileDialogInfoView},
        {"folder-new", QStyle::SP_FileDialogNewFolder},
        {"go-down", QStyle::SP_ArrowDown},
        {"go-up", QStyle::SP_ArrowUp},
        {"go-jump", QStyle::SP_ArrowRight},
        {"preferences-system", QStyle::SP_ComputerIcon},
        {"network-wired", QStyle::SP_DriveNetIcon},
        {"system-software-update", QStyle::SP_BrowserReload},
        {"application-exit", QStyle::SP_DialogCloseButton},
    };
    const auto fallback = fallbacks.find(themeName);
    // A name the table lacks also goes to fromTheme, which gives a null icon when no theme has it.
    if (QIcon::hasThemeIcon(themeName) || fallback == fallbacks.end())
        return QIcon::fromTheme(themeName);
    return outlinedIcon(QApplication::style()->standardIcon(fallback->second));
}
