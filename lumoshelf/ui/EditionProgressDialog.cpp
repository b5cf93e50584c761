/*
 * Reports the progress of an edition build and carries the user's wish to stop back to it through
 * stopRequested_. Each update method sets a label or the bar and then calls repaintNow. repaintNow
 * shows the dialog if it is hidden and processes pending events, which is how a click on Stop is
 * seen while the build holds the thread.
 */
#include "ui/EditionProgressDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "widgets/TextConversion.h"

namespace {
constexpr int kBusyCounterTop = 99;

}  // namespace

EditionProgressDialog::EditionProgressDialog(QWidget* parent)
    : QDialog(parent),
      text_(new QLabel(this)),
      status_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      stop_(new QPushButton(tr("&Stop"), this)) {
    setWindowTitle(toQString(LXString(ids::kCreateTitleCaption)));
    setModal(true);
    text_->setMinimumWidth(420);
    text_->setTextFormat(Qt::PlainText);
    status_->setTextFormat(Qt::PlainText);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(stop_, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &EditionProgressDialog::reject);
    layout->addWidget(buttons);
}

void EditionProgressDialog::ShowPosition(int range, int position) {
    // The range grows to the position when the position is past it, so a range of 50 with position
    // 60 shows a full bar.
    bar_->setRange(0, std::max(range, position));
    bar_->setValue(position);
    repaintNow();
}

void EditionProgressDialog::ShowBusy(int counter) {
    // A busy counter has no known total, so it is drawn on a fixed scale of 0 to 99.
    bar_->setRange(0, kBusyCounterTop);
    bar_->setValue(counter);
    repaintNow();
}

void EditionProgressDialog::SetText(const std::string& text) {
    text_->setText(toQString(text));
    repaintNow();
}

void EditionProgressDialog::SetStatusText(const std::string& text) {
    status_->setText(toQString(text));
    repaintNow();
}

// The dialog stays until the converter has stopped; the build closes it.
void EditionProgressDialog::reject() {
    // Only the first request counts: the flag stays set, Stop is disabled, and the dialog is not
    // closed here.
    if (stopRequested_) return;
    stopRequested_ = true;
    stop_->setEnabled(false);
    status_->setText(tr("Stopping..."));
}

void EditionProgressDialog::repaintNow() {
    if (!isVisible()) show();
    QCoreApplication::processEvents();
}
