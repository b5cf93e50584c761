/*
 * An application-wide event filter marks each top-level window, as it is shown, as if focus had
 * moved by keyboard.
 */
#include "widgets/KeyboardFocusCue.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

KeyboardFocusCue::KeyboardFocusCue() { qApp->installEventFilter(this); }

bool KeyboardFocusCue::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) widget->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    // False lets every event go on to its target.
    return false;
}
