// The remembered sign-in password, kept only in the desktop keyring (the
// Secret Service through QtKeychain). Every call is asynchronous: it starts a
// keyring job and answers with a signal on the caller's thread, so a slow or
// prompting keyring never holds up the window. A keyring that cannot be
// reached answers with the reason, which the window shows the operator.
#pragma once

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

namespace tallisk::ui {

class TPasswordKeyring : public QObject {
    Q_OBJECT
  public:
    // `service` names the entries; see ServiceFor.
    explicit TPasswordKeyring(QString service, QObject* parent = nullptr);

    // The entries of one installation folder: two installations on one
    // desktop remember their passwords apart.
    static QString ServiceFor(const QString& installFolder);

    // Looks up the password of `user` (any name, the empty one included:
    // the answer also tells whether the keyring can be used at all).
    void read(const QString& user);
    void store(const QString& user, const QString& password);
    // Removing a password that is not there succeeds.
    void forget(const QString& user);

    const QString& service() const { return service_; }

  signals:
    // `available`: the keyring answered (a missing entry included); then
    // `password` is the one found or empty. Otherwise `reason` says why.
    void readFinished(const QString& user, bool available, const QString& password,
                      const QString& reason);
    void storeFinished(const QString& user, bool ok, const QString& reason);
    void forgetFinished(const QString& user, bool ok, const QString& reason);

  private:
    // The text for the operator of a job that failed.
    static QString ReasonOf(const QKeychain::Job& job);
    void startJob(QKeychain::Job* job, const QString& user);

    QString service_;
};

}  // namespace tallisk::ui
