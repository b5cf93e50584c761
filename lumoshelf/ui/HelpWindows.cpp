/*
 * Builds the Help menu's windows: the About box, run with exec, and the handbook window, which
 * deletes itself when closed. Both use programIcon.
 */
#include "ui/HelpWindows.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>

#include "library/StartupSettings.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// Side in pixels of the icon drawn in the About box.
constexpr int kAboutIconSize = 64;

}  // namespace

QIcon programIcon() {
    return QIcon::fromTheme(QStringLiteral("lumoshelf"),
                            QIcon(QStringLiteral(":/lumoshelf/lumoshelf-128.png")));
}

void showAbout(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QObject::tr("About %1").arg(programName()));
    box.setIconPixmap(programIcon().pixmap(kAboutIconSize, kAboutIconSize));
    // Plain text, so the program name and version are shown literally rather than read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QObject::tr("%1 %2").arg(programName(), toQString(ProductVersion())));
    box.setInformativeText(
        QObject::tr("A library manager for the Lumo eBook.\n\n"
                    "Licence: proprietary. All rights reserved; lumoshelf may be used with the "
                    "Lumo eBook as it is given.\n\n"
                    "Built with Qt %1, running on Qt %2.")
            .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

HandbookWindow::HandbookWindow(const QString& path, QWidget* parent)
    : QDialog(parent), browser_(new QTextBrowser(this)) {
    setWindowTitle(tr("%1 Handbook").arg(programName()));
    setWindowIcon(programIcon());
    // The window deletes itself once closed, so it can be created with new and left open without
    // being tracked.
    setAttribute(Qt::WA_DeleteOnClose);
    browser_->setObjectName("handbook");
    browser_->setAccessibleName(windowTitle());
    browser_->setOpenExternalLinks(true);
    browser_->setSource(QUrl::fromLocalFile(path));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it closes the window.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(720, 640);
}
