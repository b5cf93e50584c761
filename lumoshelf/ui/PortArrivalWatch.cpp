#include "ui/PortArrivalWatch.h"

#include <QFileInfo>

PortArrivalWatch::PortArrivalWatch(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PortArrivalWatch::follow);
}

void PortArrivalWatch::watch(const QString& devicePath) {
    path_ = devicePath;
    present_ = QFileInfo::exists(path_);
    follow();
}

void PortArrivalWatch::follow() {
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    if (path_.isEmpty()) return;
    QString folder = QFileInfo(path_).absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).absolutePath())
        folder = QFileInfo(folder).absolutePath();
    watcher_.addPath(folder);
    // A link that leads nowhere yet does not count: the device behind it is what is opened.
    const bool present = QFileInfo::exists(path_);
    if (present && !present_) emit arrived();
    present_ = present;
}
