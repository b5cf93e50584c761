#pragma once

// The letters a user reaches with Alt in a window: no two things shown at one time, and no two
// items of one menu, may share one.
#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <map>

#include "ProgramWindows.h"

// The letter after a single '&' ("&&" shows an ampersand), in lower case; none when there is
// no such letter.
inline QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// The texts that claim each letter within one scope.
class Claims {
public:
    void Add(const QString& text) {
        const QChar letter = MnemonicOf(text);
        if (!letter.isNull()) owners_[letter] << text;
    }
    // "Alt+C: &Categories | &Clear Search", one line per letter claimed twice or more.
    QStringList Clashes(const QString& scope) const {
        QStringList clashes;
        for (const auto& [letter, texts] : owners_)
            if (texts.size() > 1)
                clashes << scope + ": Alt+" + letter.toUpper() + ": " + texts.join(" | ");
        return clashes;
    }

private:
    std::map<QChar, QStringList> owners_;
};

// What Alt reaches in a window as it shows now: the menu bar's menus and the buttons, group
// boxes, tabs and labels with a buddy that are on screen.
inline QStringList ClashesAsShown(QWidget& window) {
    Claims claims;
    if (auto* main = qobject_cast<QMainWindow*>(&window))
        for (QAction* menu : main->menuBar()->actions()) claims.Add(menu->text());
    const auto shown = [&](QWidget* widget) { return widget->isVisibleTo(&window); };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (shown(button)) claims.Add(button->text());
    for (QGroupBox* group : window.findChildren<QGroupBox*>())
        if (shown(group)) claims.Add(group->title());
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() && shown(label)) claims.Add(label->text());
    for (QTabBar* tabs : window.findChildren<QTabBar*>())
        if (shown(tabs))
            for (int tab = 0; tab < tabs->count(); ++tab) claims.Add(tabs->tabText(tab));
    return claims.Clashes(window.windowTitle());
}

// Every page of every tab widget in turn; each menu, and each list of actions that a context
// menu shows, on its own.
inline QStringList ClashesIn(QWidget& window) {
    QStringList clashes;
    ForEachPage(window, [&](const QString&) { clashes << ClashesAsShown(window); });
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        Claims claims;
        for (QAction* action : menu->actions()) claims.Add(action->text());
        clashes << claims.Clashes(menu->title());
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->contextMenuPolicy() != Qt::ActionsContextMenu) continue;
        Claims claims;
        for (QAction* action : widget->actions()) claims.Add(action->text());
        clashes << claims.Clashes(widget->objectName() + " context menu");
    }
    clashes.removeDuplicates();
    return clashes;
}
