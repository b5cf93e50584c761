#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Notices the reader's port appearing after the program started: a USB adapter plugged in, or a
// simulated reader started. It watches the nearest folder of the port's path that exists, and
// follows the path down as its folders appear (/dev/serial/by-id comes with the first adapter).
class PortArrivalWatch : public QObject {
    Q_OBJECT
public:
    explicit PortArrivalWatch(QObject* parent = nullptr);

    // Watches for devicePath from now on, in place of any path watched before.
    void watch(const QString& devicePath);

signals:
    // The path leads to a device now, and did not, or led to another one, before.
    void arrived();

private:
    void follow();

    QFileSystemWatcher watcher_;
    QString path_;
    QString device_;  // where the path led when last looked at; empty for nowhere
};
