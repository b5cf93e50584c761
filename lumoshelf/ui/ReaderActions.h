#pragma once

class QAction;
class QObject;

// The commands that talk to the reader. They are made here, disabled, and placed in the Reader
// menu and the tool bar by the main window; the transfer side connects and enables each one when
// its command works.
struct ReaderActions {
    QAction* send = nullptr;
    QAction* readTitles = nullptr;
    QAction* readerSettings = nullptr;
    QAction* serialPort = nullptr;
    // On while the categories marked "Keep on the Reader" are sent on every connection.
    QAction* keepCategories = nullptr;
};

// The commands that talk to the maker's web server, made and placed the same way.
struct OnlineActions {
    QAction* softwareUpdate = nullptr;
    QAction* addFromAddress = nullptr;
    QAction* uploadTitles = nullptr;
};

ReaderActions createReaderActions(QObject* parent);
OnlineActions createOnlineActions(QObject* parent);
