#include "pipeline/headless_host.h"

#include "foundation/globals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace tallisk {

THeadlessHost::THeadlessHost(const QString& databaseFile)
    : connection_(std::make_unique<TDbConnection>(databaseFile.isEmpty() ? LoginInfo.AdoConnStr
                                                                         : databaseFile)) {}

bool THeadlessHost::Connected() const {
    return connection_->isOpen();
}

QSqlDatabase THeadlessHost::Connection() {
    return connection_->database();
}

void THeadlessHost::ClearRecords() {
    events_.clear();
    notices_.clear();
}

bool THeadlessHost::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(2);
    }
    return true;
}

void THeadlessHost::ShowDetErrCount(int value) {
    events_.append(QStringLiteral("DetErrCount %1").arg(value));
}

void THeadlessHost::ShowUplErrCount(int value) {
    events_.append(QStringLiteral("UplErrCount %1").arg(value));
}

void THeadlessHost::RefreshCurrentScan() {
    events_.append(QStringLiteral("RefreshCurrentScan"));
}

void THeadlessHost::FindScanInfoTotal() {
    events_.append(QStringLiteral("FindScanInfoTotal"));
}

void THeadlessHost::AddTips(const QString& subject, const QString&, const QString&,
                            const QString&) {
    events_.append(QStringLiteral("tips ") + subject);
}

void THeadlessHost::PaperNotice(int message, const TScanPaper& paper) {
    events_.append(QStringLiteral("notice %1 %2 %3").arg(message).arg(paper.ID, paper.PaperState));
    notices_.append({message, paper});
    if (onNotice) {
        onNotice(notices_.last());
    }
}

void THeadlessHost::DetectTaskQtyChanged(int value) {
    events_.append(QStringLiteral("待识别：%1").arg(value));
}

void THeadlessHost::UploadTaskQtyChanged(int value) {
    events_.append(QStringLiteral("待上传：%1").arg(value));
}

}  // namespace tallisk
