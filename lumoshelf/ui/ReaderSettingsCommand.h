#pragma once

#include <QObject>
#include <QPointer>

class CLXTransferWorker;
class QAction;
class QWidget;
class ReaderWindowLink;
class UserPrompts;

// The main window's "Reader Settings..." command: enabled while the reader is connected and no
// job runs, it opens the settings sheet and, on OK, sends the command files the pages queued in
// one job under a progress dialog.
class ReaderSettingsCommand : public QObject {
    Q_OBJECT
public:
    ReaderSettingsCommand(ReaderWindowLink& link, CLXTransferWorker& worker, QAction& action,
                          QWidget& window, UserPrompts& prompts);

    void open();

protected:
    bool event(QEvent* event) override;

private:
    void updateAction();

    ReaderWindowLink& link_;
    CLXTransferWorker& worker_;
    QAction& action_;
    QPointer<QWidget> window_;
    UserPrompts& prompts_;
    bool readerReady_ = false;
    bool sending_ = false;
};
