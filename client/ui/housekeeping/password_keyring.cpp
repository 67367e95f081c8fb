/*
 * Keeps one password per user name under the service name given at construction, through
 * QtKeychain jobs. read, store and forget each make a job of the matching kind, connect its
 * finished signal to a lambda on this object and hand it to startJob, which sets the user name as
 * key and starts it. Each lambda turns the job's error into its signal, with ReasonOf giving the
 * operator's text on failure.
 */
#include "housekeeping/password_keyring.h"

#include "foundation/log_categories.h"

#include <qt6keychain/keychain.h>

#include <QDir>

namespace tallisk::ui {

TPasswordKeyring::TPasswordKeyring(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

// cleanPath over the absolute path makes two spellings of one folder, such as "/opt/t/" and
// "/opt/t/../t", give the same service name; a relative folder is resolved against the current
// directory first.
QString TPasswordKeyring::ServiceFor(const QString& installFolder) {
    return QStringLiteral("tallisk sign-in ") + QDir::cleanPath(QDir(installFolder).absolutePath());
}

QString TPasswordKeyring::ReasonOf(const QKeychain::Job& job) {
    // No backend and not implemented share one text, as do both kinds of access denial; any other
    // error carries the library's own error string.
    switch (job.error()) {
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            return tr("没有可用的桌面密钥环（Secret Service）");
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return tr("桌面密钥环拒绝访问（可能尚未解锁）");
        default:
            return tr("无法使用桌面密钥环：%1").arg(job.errorString());
    }
}

void TPasswordKeyring::startJob(QKeychain::Job* job, const QString& user) {
    // Not parented to this object: the keyring library calls back into the
    // job when its answer comes, so the job lives (and then deletes itself)
    // even when the window has gone; the answer reaches this object only
    // while it lives.
    job->setAutoDelete(true);
    job->setKey(user);
    job->start();
}

void TPasswordKeyring::read(const QString& user) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    // The user is captured so each answer names the request it belongs to when several jobs are
    // out at once.
    connect(job, &QKeychain::Job::finished, this, [this, user](QKeychain::Job* done) {
        const QKeychain::Error error = done->error();
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
            const QString password =
                error == QKeychain::NoError
                    ? static_cast<QKeychain::ReadPasswordJob*>(done)->textData()
                    : QString();
            emit readFinished(user, true, password, QString());
            return;
        }
        const QString reason = ReasonOf(*done);
        qCInfo(lcUi) << "desktop keyring not usable:" << done->errorString();
        emit readFinished(user, false, QString(), reason);
    });
    startJob(job, user);
}

void TPasswordKeyring::store(const QString& user, const QString& password) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    // The password goes to the job before it starts; no result of the write is known until
    // finished.
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, user](QKeychain::Job* done) {
        if (done->error() == QKeychain::NoError) {
            qCDebug(lcUi) << "remembered password stored in the desktop keyring for" << user;
            emit storeFinished(user, true, QString());
            return;
        }
        qCWarning(lcUi) << "remembered password not stored in the desktop keyring:"
                        << done->errorString();
        emit storeFinished(user, false, ReasonOf(*done));
    });
    startJob(job, user);
}

void TPasswordKeyring::forget(const QString& user) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    connect(job, &QKeychain::Job::finished, this, [this, user](QKeychain::Job* done) {
        const QKeychain::Error error = done->error();
        // EntryNotFound counts as success here just as for read, so forgetting twice reports ok
        // both times.
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
            qCDebug(lcUi) << "remembered password removed from the desktop keyring for" << user;
            emit forgetFinished(user, true, QString());
            return;
        }
        qCWarning(lcUi) << "remembered password not removed from the desktop keyring:"
                        << done->errorString();
        emit forgetFinished(user, false, ReasonOf(*done));
    });
    startJob(job, user);
}

}  // namespace tallisk::ui
