// The update's files in platform-sim's object store, shared by the update's
// core tests and the update window's tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace tallisk::testing {

// Where the object store of the sim with data folder `simDataFolder` keeps
// the update list and files.
inline QString UpdateStoreFolder(const QString& simDataFolder) {
    return simDataFolder + QStringLiteral("/oss/score/Tallisk/");
}

inline void WriteUpdateFile(const QString& path, const QByteArray& content) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// One line of the update list: "key=path size force sha256".
inline QByteArray UpdateListLine(const QByteArray& key, const QString& path, qint64 size,
                                 bool forced, const QByteArray& hashedContent) {
    return key + '=' + path.toUtf8() + ' ' + QByteArray::number(size) + (forced ? " 1 " : " 0 ") +
           QCryptographicHash::hash(hashedContent, QCryptographicHash::Sha256).toHex() + '\n';
}

}  // namespace tallisk::testing
