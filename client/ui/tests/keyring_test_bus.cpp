#include "keyring_test_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace tallisk::testing {

namespace {

std::unique_ptr<TKeyringTestBus> running;
// The kind this process committed to.
std::optional<TKeyringTestBus::Kind> chosen;

// A session bus that activates nothing: a Secret Service is there only when
// the test starts one.
QByteArray BusConfig(const QString& socket) {
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:path=") +
           socket.toUtf8() +
           QByteArrayLiteral(
               "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
               "</busconfig>\n");
}

}  // namespace

TKeyringTestBus* TKeyringTestBus::Use(Kind kind, QString* skip) {
    if (chosen && *chosen != kind) {
        *skip = QStringLiteral(
            "this process already uses another session bus (run each keyring test alone, as "
            "ctest does)");
        return nullptr;
    }
    if (running) {
        return running.get();
    }
    auto bus = std::unique_ptr<TKeyringTestBus>(new TKeyringTestBus);
    if (!bus->start(kind, skip)) {
        return nullptr;
    }
    chosen = kind;
    running = std::move(bus);
    return running.get();
}

TKeyringTestBus::~TKeyringTestBus() {
    for (QProcess* process : {&keyring_, &bus_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
}

bool TKeyringTestBus::start(Kind kind, QString* error) {
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (dbusDaemon.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (kind == Kind::UnlockedKeyring && keyringDaemon.isEmpty()) {
        *error = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    if (!root_.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString runtime = root_.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(root_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(BusConfig(runtime + QStringLiteral("/bus"))) < 0) {
        *error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    config.close();

    bus_.setProgram(dbusDaemon);
    bus_.setArguments({QStringLiteral("--config-file=") + config.fileName(),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    bus_.setProcessChannelMode(QProcess::SeparateChannels);
    bus_.start();
    if (!bus_.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!bus_.canReadLine() && !deadline.hasExpired() && bus_.state() == QProcess::Running) {
        bus_.waitForReadyRead(200);
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromUtf8(bus_.readAllStandardError());
        return false;
    }

    // This process and every helper it starts talk to the private bus only,
    // and the keyring library takes the Secret Service whatever the desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    qunsetenv("GNOME_DESKTOP_SESSION_ID");
    if (kind == Kind::NoSecretService) {
        return true;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = root_.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    keyring_.setProcessEnvironment(env);
    keyring_.setProgram(keyringDaemon);
    // A fresh login keyring, created and unlocked with the password read
    // from the standard input; it becomes the default collection.
    keyring_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                           QStringLiteral("--components=secrets")});
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring_.start();
    if (!keyring_.waitForStarted(10000)) {
        *error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // Written now: the wait below runs no event loop that would write it.
    keyring_.write("keyring-test-password");
    keyring_.waitForBytesWritten(5000);
    keyring_.closeWriteChannel();
    return waitForSecretService(error);
}

bool TKeyringTestBus::waitForSecretService(QString* error) {
    const QString name = QStringLiteral("keyring-test-probe");
    bool found = false;
    {
        QDBusConnection probe = QDBusConnection::connectToBus(address_, name);
        const QDeadlineTimer deadline(15000);
        while (probe.isConnected() && !deadline.hasExpired()) {
            if (probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
                found = true;
                break;
            }
            if (keyring_.state() != QProcess::Running) {
                break;
            }
            QThread::msleep(50);
        }
    }
    QDBusConnection::disconnectFromBus(name);
    if (!found) {
        *error = QStringLiteral("gnome-keyring-daemon did not offer the Secret Service (%1): %2")
                     .arg(keyring_.state() == QProcess::Running ? QStringLiteral("running")
                                                                : QStringLiteral("ended"),
                          QString::fromUtf8(keyring_.readAllStandardOutput()));
    }
    return found;
}

}  // namespace tallisk::testing
