#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

// What the program does of its own accord only while the user is not answering a box or a
// dialog: the questions and messages of the reader side and the online code, and files handed
// over to the window. Each action runs on the user-interface thread, never inside the call that
// posts it, once no modal box or dialog is open but the window it belongs to; actions run in the
// order they were posted. An action that opens a modal box holds back the others until the box
// has closed, so that boxes come one at a time.
class ModalQueue : public QObject {
    Q_OBJECT
public:
    ModalQueue();

    // over: the window the action belongs to, which may be a modal dialog itself; the action runs
    // while over's window is the top modal one, or while none is. Without over, or once over is
    // gone, the action waits until no modal box or dialog is open at all.
    void post(QWidget* over, std::function<void()> action);
    bool isEmpty() const { return waiting_.empty(); }

private:
    struct Waiting {
        QPointer<QWidget> over;
        std::function<void()> action;
    };

    void runNext();
    static bool mayRun(const Waiting& waiting, const QWidget* topModal);

    std::deque<Waiting> waiting_;
    QTimer recheck_;
    bool runScheduled_ = false;
};
