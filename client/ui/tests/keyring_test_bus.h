// A private D-Bus session bus for a keyring test, with or without a Secret
// Service (gnome-keyring-daemon with a fresh login keyring unlocked by a test
// password), so that no test ever touches the keyring of the desktop it runs
// on. D-Bus connections are made once per process and then kept, so the
// first test of a process decides which bus it has, and the bus lives as long
// as the process (whatever else in it may talk to the session bus); ctest runs
// every test in a process of its own.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tallisk::testing {

class TKeyringTestBus {
  public:
    enum class Kind { NoSecretService, UnlockedKeyring };

    // The bus of this process, started on first use. Null with the reason
    // in `skip` when a tool is missing or this process already has the
    // other kind of bus.
    static TKeyringTestBus* Use(Kind kind, QString* skip);
    ~TKeyringTestBus();

  private:
    TKeyringTestBus() = default;
    bool start(Kind kind, QString* error);
    bool waitForSecretService(QString* error);

    QTemporaryDir root_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
};

}  // namespace tallisk::testing
