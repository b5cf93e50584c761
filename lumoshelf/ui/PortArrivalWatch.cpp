#include "ui/PortArrivalWatch.h"

#include <QFileInfo>

PortArrivalWatch::PortArrivalWatch(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PortArrivalWatch::follow);
}

void PortArrivalWatch::watch(const QString& devicePath) {
    path_ = devicePath;
    device_ = QFileInfo(path_).canonicalFilePath();
    follow();
}

void PortArrivalWatch::follow() {
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    if (path_.isEmpty()) return;
    QString folder = QFileInfo(path_).absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).absolutePath())
        folder = QFileInfo(folder).absolutePath();
    watcher_.addPath(folder);
    // A link that leads nowhere yet does not count: the device behind it is what is opened. A
    // link that leads to another device now is a port that went and came back while the link
    // stayed (a simulated reader started again).
    const QString device = QFileInfo(path_).canonicalFilePath();
    if (!device.isEmpty() && device != device_) emit arrived();
    device_ = device;
}
