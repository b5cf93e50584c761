// Every window and dialog the program shows can be used with the keyboard alone: a control has
// the focus, drawn, when it opens; Tab goes through every control in reading order, top to
// bottom and left to right, a column to the right after the one before it, and comes back to
// where it started.
#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <set>

#include "ProgramWindows.h"

namespace {

QString Describe(const QWidget* widget) {
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    if (text.isEmpty()) text = widget->accessibleName();
    if (text.isEmpty()) text = widget->objectName();
    return QString(widget->metaObject()->className()) + " \"" + text + '"';
}

// A radio button of an exclusive group is reached through the group: Tab goes to one of them,
// the arrow keys choose among them.
bool RadioOfOneGroup(const QWidget* a, const QWidget* b) {
    auto* first = qobject_cast<const QRadioButton*>(a);
    auto* second = qobject_cast<const QRadioButton*>(b);
    return first && second && first->autoExclusive() && second->autoExclusive() &&
           first->parentWidget() == second->parentWidget();
}

// What Tab should reach: the controls on screen that take the focus from it.
std::set<QWidget*> TabStops(QWidget& window) {
    std::set<QWidget*> stops;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !widget->isEnabled() || widget->focusProxy()) continue;
        if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        if (widget->window() != &window) continue;
        stops.insert(widget);
    }
    return stops;
}

QRect Place(QWidget& window, const QWidget* widget) {
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

// Whether b comes after a as the eye reads: on the same row to the right, a row further down,
// or at the top of a column right of a.
bool ReadAfter(const QRect& a, const QRect& b) {
    const bool sameRow = b.center().y() >= a.top() && b.center().y() <= a.bottom();
    if (sameRow) return b.left() >= a.left();
    return b.top() > a.top() || b.left() >= a.right();
}

// The faults of one window's Tab order, in words; none when it is sound.
QStringList TabFaults(QWidget& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return {"the window never became active"};
    const std::set<QWidget*> stops = TabStops(window);
    if (stops.empty()) return {};  // a window that only tells, such as a wait
    QStringList faults;
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != &window) return {"no control has the focus when it opens"};
    if (!window.testAttribute(Qt::WA_KeyboardFocusChange))
        faults << "the focus is not drawn when it opens";

    std::vector<QWidget*> cycle{first};

    const std::size_t bound = 2 * stops.size() + 4;
    while (cycle.size() <= bound) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (!next || next->window() != &window) return faults << "Tab leaves the window";
        if (next == first) break;
        cycle.push_back(next);
    }
    if (cycle.size() > bound) {
        faults << "Tab never comes back to " + Describe(first) + "; caught at " +
                      Describe(QApplication::focusWidget());
        return faults;
    }
    for (QWidget* stop : stops)
        if (std::none_of(cycle.begin(), cycle.end(), [&](QWidget* reached) {
                return reached == stop || RadioOfOneGroup(reached, stop);
            }))
            faults << "never reached: " + Describe(stop);

    // The cycle read from its first control in reading order.
    const auto topLeft = std::min_element(cycle.begin(), cycle.end(), [&](auto* a, auto* b) {
        const QRect p = Place(window, a), q = Place(window, b);
        return std::pair(p.top(), p.left()) < std::pair(q.top(), q.left());
    });
    std::rotate(cycle.begin(), topLeft, cycle.end());
    for (std::size_t i = 1; i < cycle.size(); ++i)
        if (!ReadAfter(Place(window, cycle[i - 1]), Place(window, cycle[i])))
            faults << "Tab goes back from " + Describe(cycle[i - 1]) + " to " + Describe(cycle[i]);
    return faults;
}

// The faults with every page of every tab widget shown in turn.
QStringList TabFaultsOnEveryPage(QWidget& window) {
    QStringList faults;
    ForEachPage(window, [&](const QString& page) {
        for (const QString& fault : TabFaults(window))
            faults << (page.isEmpty() ? fault : page + ": " + fault);
    });
    return faults;
}

class Keyboard : public EveryWindowTest {};

TEST_F(Keyboard, TabReachesEveryControlOfEveryWindowInReadingOrder) {
    forEachWindow([](const char* name, QWidget& shown) {
        EXPECT_EQ(TabFaultsOnEveryPage(shown), QStringList{}) << name;
    });
}

}  // namespace
