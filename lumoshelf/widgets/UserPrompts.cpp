/*
 * Shows each prompt as a modal QMessageBox over the parent window, or with no parent before the
 * main window exists. Every box goes through prepareBox, which shows its text as plain text and
 * makes the box wide enough for its title. An empty title falls back to programName(). tellLater
 * hands the message to the queue, which calls tell() later.
 */
#include "widgets/UserPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>

namespace {

// Icon::None and any value not listed give a box with no icon.
QMessageBox::Icon boxIcon(UserPrompts::Icon icon) {
    switch (icon) {
        case UserPrompts::Icon::Information:
            return QMessageBox::Information;
        case UserPrompts::Icon::Exclamation:
            return QMessageBox::Warning;
        case UserPrompts::Icon::Stop:
            return QMessageBox::Critical;
        case UserPrompts::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Room that a window manager takes from the title bar for the icon and its buttons.
constexpr int kTitleBarButtonsWidth = 160;

// Every box shows its text as it stands: a text may come from a server, an edition or the reader,
// and as rich text its links would open whatever they name. A box with a short text is still
// wide enough for its whole title: the title bar would cut it otherwise.
void prepareBox(QMessageBox& box) {
    // Only selecting with the mouse is allowed, so links in the text cannot be activated by mouse
    // or keyboard.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // When the box's layout is not a grid, the box keeps its own width.
    if (!grid) return;
    // The title is measured in the font the application gives the title-bar class. For example, a
    // title 240 pixels wide asks for a box at least 400 pixels wide.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                               .horizontalAdvance(box.windowTitle());
    // The spacer goes in a new last row that spans every column. It is zero high with a fixed
    // vertical policy, so it only sets a minimum width.
    grid->addItem(new QSpacerItem(titleWidth + kTitleBarButtonsWidth, 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QString programName() { return QStringLiteral("lumoshelf"); }

void UserPrompts::tellLater(QWidget* over, const QString& title, const QString& text, Icon icon) {
    // Title and text are captured by value, so the caller's strings may go away before the queued
    // tell() runs. The call still goes through this object and its virtual tell().
    queue_.post(over, [this, title, text, icon] { tell(title, text, icon); });
}

void DialogPrompts::tell(const QString& title, const QString& text, Icon icon) {
    QMessageBox box(boxIcon(icon), title.isEmpty() ? programName() : title, text, QMessageBox::Ok,
                    parent_);
    prepareBox(box);
    box.exec();
}

bool DialogPrompts::ask(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? programName() : title, text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    prepareBox(box);
    // No is the default, so Enter, or closing the box with Escape, answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool DialogPrompts::askWithCheckBox(const QString& title, const QString& text,
                                    const QString& checkBoxText, bool& checked) {
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? programName() : title, text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    prepareBox(box);
    // setCheckBox gives the box ownership of the check box. The box stays alive until the function
    // returns, so the state can still be read after exec().
    auto* checkBox = new QCheckBox(checkBoxText);
    checkBox->setChecked(checked);
    box.setCheckBox(checkBox);
    const bool yes = box.exec() == QMessageBox::Yes;
    // The check box's state is written back whatever the answer, including when the box is closed
    // without Yes or No.
    checked = checkBox->isChecked();
    return yes;
}

bool DialogPrompts::confirm(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title.isEmpty() ? programName() : title, text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent_);
    prepareBox(box);
    return box.exec() == QMessageBox::Ok;
}

bool DialogPrompts::confirmAction(const QString& title, const QString& text, const QString& action,
                                  bool safeDefault) {
    // The caller's action gets the destructive role, and the box has no standard buttons apart
    // from Cancel.
    QMessageBox box(safeDefault ? QMessageBox::Warning : QMessageBox::Question,
                    title.isEmpty() ? programName() : title, text, QMessageBox::NoButton, parent_);
    prepareBox(box);
    QPushButton* act = box.addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(safeDefault ? cancel : act);
    // Escape and the window's close button both count as Cancel, so clickedButton() is cancel and
    // the result is false.
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == act;
}

// The string is parsed by QUrl in its tolerant mode. QDesktopServices returns false when no
// handler could be started.
bool DialogPrompts::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }
