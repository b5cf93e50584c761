// A desktop portal that answers only the colour scheme, for the tests of following it.
// Usage: fake_portal SCHEME DEPTH   (SCHEME as the portal gives it; DEPTH 1 or 2 variants around
// it)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <cstdio>

class PortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    PortalSettings(uint scheme, int depth) : scheme_(scheme), depth_(depth) {}

public slots:
    // Any other namespace or key gets an empty string. The scheme itself is wrapped in depth_
    // levels of QDBusVariant: depth 2 gives a variant holding a variant holding the number, and a
    // depth of 1 or less gives a single level.
    QDBusVariant Read(const QString& space, const QString& key) {
        if (space != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QString());
        QDBusVariant value{QVariant(scheme_)};
        for (int level = 1; level < depth_; ++level)
            value = QDBusVariant(QVariant::fromValue(value));
        return value;
    }

    // The SettingChanged signal always carries the value wrapped once, whatever depth_ says.
    void change(uint scheme) {
        scheme_ = scheme;
        QDBusMessage changed = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        changed << QString("org.freedesktop.appearance") << QString("color-scheme")
                << QVariant::fromValue(QDBusVariant(QVariant(scheme)));
        QDBusConnection::sessionBus().send(changed);
    }

private:
    uint scheme_;
    int depth_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A wrong number of arguments exits with 2, and a failed registration on the bus exits with 1.
    if (argc != 3) return 2;
    PortalSettings settings(QByteArray(argv[1]).toUInt(), QByteArray(argv[2]).toInt());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/portal/desktop", &settings,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.portal.Desktop"))
        return 1;
    // Each line read from standard input is a new scheme number, and text that is not a number
    // becomes 0. End of input quits the portal.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[32] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        settings.change(QByteArray(line).trimmed().toUInt());
    });
    // "ready" is printed only once the object and the service name are registered, and it is
    // flushed because standard output is a pipe. A test waiting for output therefore knows the
    // portal can answer.
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "FakePortal.moc"
