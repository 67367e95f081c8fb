/*
 * The windowless host keeps one connection, opened when it is built, and turns each window call
 * into a text line. Notices are kept as copies of the paper and also handed to onNotice. WaitUntil
 * runs the creating thread's events, so that work posted to that thread by pipeline threads is
 * carried out while a caller waits. When recording is off, nothing is kept, but onNotice still
 * gets every notice.
 */
#include "pipeline/headless_host.h"

#include "foundation/globals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace tallisk {

// An empty file name means the installation's LoginInfo.AdoConnStr is used.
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
    // The deadline counts from here; a negative timeout never expires in QDeadlineTimer.
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the first round, so one that already holds returns true
    // without running any events.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each round handles events for up to 20 ms and then sends the posted ones. The 2 ms sleep
        // keeps an idle wait from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(2);
    }
    return true;
}

void THeadlessHost::Record(const QString& event) {
    if (recording_) {
        events_.append(event);
    }
}

void THeadlessHost::ShowDetErrCount(int value) {
    Record(QStringLiteral("DetErrCount %1").arg(value));
}

void THeadlessHost::ShowUplErrCount(int value) {
    Record(QStringLiteral("UplErrCount %1").arg(value));
}

void THeadlessHost::RefreshCurrentScan() {
    Record(QStringLiteral("RefreshCurrentScan"));
}

void THeadlessHost::FindScanInfoTotal() {
    Record(QStringLiteral("FindScanInfoTotal"));
}

void THeadlessHost::AddTips(const QString& subject, const QString&, const QString&,
                            const QString&) {
    // Only the subject is recorded; the tips text, type and level are dropped.
    Record(QStringLiteral("tips ") + subject);
}

void THeadlessHost::PaperNotice(int message, const TScanPaper& paper) {
    // The notice is built even when recording is off, because onNotice gets it either way.
    const TNotice notice{message, paper};
    if (recording_) {
        events_.append(
            QStringLiteral("notice %1 %2 %3").arg(message).arg(paper.ID, paper.PaperState));
        notices_.append(notice);
    }
    if (onNotice) {
        onNotice(notice);
    }
}

void THeadlessHost::DetectTaskQtyChanged(int value) {
    Record(QStringLiteral("待识别：%1").arg(value));
}

void THeadlessHost::UploadTaskQtyChanged(int value) {
    Record(QStringLiteral("待上传：%1").arg(value));
}

}  // namespace tallisk
