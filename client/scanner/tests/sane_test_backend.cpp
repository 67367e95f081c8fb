#include "sane_test_backend.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tallisk::testing {

void UseSaneTestBackend() {
    static QTemporaryDir* folder = [] {
        auto* dir = new QTemporaryDir;  // lives as long as the process
        QFile dll(dir->filePath(QStringLiteral("dll.conf")));
        if (dll.open(QIODevice::WriteOnly)) {
            dll.write("test\n");
        }
        // Two devices as the backend's own default; pages come from a
        // forked reader, so a read can be slowed (read-delay) to cancel in it.
        QFile conf(dir->filePath(QStringLiteral("test.conf")));
        if (conf.open(QIODevice::WriteOnly)) {
            conf.write("number_of_devices 2\n");
        }
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir->path()));
        return dir;
    }();
    (void)folder;
}

TBatchRecord WaitForBatch(TScannerControl& scanner, const std::function<void(int)>& onPage,
                          int timeoutMs) {
    TBatchRecord record;
    QEventLoop loop;
    const auto page = QObject::connect(&scanner, &TScannerControl::PageScanned, &loop,
                                       [&](int number, const QString& file) {
                                           record.pages.append({number, file});
                                           if (onPage) {
                                               onPage(number);
                                           }
                                       });
    const auto end = QObject::connect(&scanner, &TScannerControl::BatchFinished, &loop,
                                      [&](bool cancelled, const QString& problem) {
                                          record.finished = true;
                                          record.cancelled = cancelled;
                                          record.problem = problem;
                                          loop.quit();
                                      });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(page);
    QObject::disconnect(end);
    return record;
}

}  // namespace tallisk::testing
