#pragma once

#include <QObject>

// Draws the focus in every window from the moment it opens, not only once Tab has been pressed,
// so that a keyboard user sees where the keys go. A mouse click hides it again, as Qt does.
class KeyboardFocusCue : public QObject {
public:
    // Installed on the application for as long as the cue lives.
    KeyboardFocusCue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
