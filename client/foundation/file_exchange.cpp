#include "foundation/file_exchange.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tallisk {

bool ExchangeFiles(const QString& a, const QString& b, QString* error,
                   const std::function<bool()>& fault) {
    QString unused;
    QString& problem = error != nullptr ? *error : unused;
    const QByteArray first = QFile::encodeName(a);
    const QByteArray second = QFile::encodeName(b);
    if (!QFileInfo::exists(a) || !QFileInfo::exists(b)) {
        problem = QStringLiteral("文件不存在: ") + (QFileInfo::exists(a) ? b : a);
        return false;
    }
    if (!fault && renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(),
                            RENAME_EXCHANGE) == 0) {
        return true;
    }
    // No atomic exchange here: three renames through a name no other file
    // has, each undone when a later one fails.
    const QString parked = QFileInfo(a).absolutePath() + QStringLiteral("/.exchange-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray third = QFile::encodeName(parked);
    if (std::rename(first.constData(), third.constData()) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if ((fault && fault()) || std::rename(second.constData(), first.constData()) != 0) {
        problem = fault ? QStringLiteral("injected failure")
                        : QString::fromLocal8Bit(std::strerror(errno));
        std::rename(third.constData(), first.constData());
        return false;
    }
    if (std::rename(third.constData(), second.constData()) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        std::rename(first.constData(), second.constData());
        std::rename(third.constData(), first.constData());
        return false;
    }
    return true;
}

}  // namespace tallisk
