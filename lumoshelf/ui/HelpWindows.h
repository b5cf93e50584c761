#pragma once

#include <QDialog>
#include <QIcon>

class QTextBrowser;

// The program's icon, for its windows and the About box: the desktop theme's when it is
// installed, else the one built into the program.
QIcon programIcon();

// Help ▸ About: the icon, the version, the licence and the versions of Qt built with and run on.
void showAbout(QWidget* parent);

// Help ▸ Handbook: the user's handbook, read from the file shipped with the program, in a window
// of its own beside the main window. Links to other places open in the browser.
class HandbookWindow : public QDialog {
    Q_OBJECT
public:
    HandbookWindow(const QString& path, QWidget* parent);

    QTextBrowser& browser() const { return *browser_; }

private:
    QTextBrowser* browser_;
};
