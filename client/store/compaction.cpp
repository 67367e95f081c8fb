// Compaction of the local database at exit: VACUUM INTO a temporary file in
// the same folder, then one rename over the database file, so the file is
// only ever replaced by a complete copy.
#include "store/data_module.h"

#include "foundation/log.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

const QString kSource = QStringLiteral("CompactDatabase");

bool runOn(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {},
           QString* firstValue = nullptr) {
    QSqlQuery query(db);
    bool ok = query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    ok = ok && query.exec();
    if (!ok) {
        WriteLog(kSource, sql + u',' + query.lastError().text(), LogError);
        return false;
    }
    if (firstValue != nullptr && query.next()) {
        *firstValue = query.value(0).toString();
    }
    return true;
}

bool syncFile(const QString& path) {
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Holds the database exclusively for the whole compaction: leaving WAL mode
// needs every other connection gone, and the exclusive locking mode keeps
// the write lock taken by the empty transaction until the connection closes.
// Nobody can then write a change that the copy would miss.
bool takeExclusive(const QSqlDatabase& db) {
    QString mode;
    if (!runOn(db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) ||
        !runOn(db, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, &mode)) {
        return false;
    }
    if (mode.compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0) {
        WriteLog(kSource, QStringLiteral("the database is open elsewhere"), LogError);
        return false;
    }
    return runOn(db, QStringLiteral("BEGIN EXCLUSIVE")) && runOn(db, QStringLiteral("COMMIT"));
}

}  // namespace

bool CompactDatabase(const QString& databaseFile, const QString& /*password*/) {
    if (!QFileInfo::exists(databaseFile)) {
        return false;
    }
    const QString temporary = QFileInfo(databaseFile).absolutePath() + QStringLiteral("/Temp.db");
    if (QFileInfo::exists(temporary) && !QFile::remove(temporary)) {
        WriteLog(kSource, QStringLiteral("cannot delete ") + temporary, LogError);
        return false;
    }
    bool replaced = false;
    {
        // No waiting: a database in use elsewhere is simply not compacted now.
        const TDbConnection connection(databaseFile, 0);
        const QSqlDatabase db = connection.database();
        if (!connection.isOpen()) {
            WriteLog(kSource, connection.errorText(), LogError);
            return false;
        }
        if (!takeExclusive(db)) {
            runOn(db, QStringLiteral("PRAGMA locking_mode=NORMAL"));
            return false;
        }
        if (runOn(db, QStringLiteral("VACUUM INTO ?"), {temporary}) && syncFile(temporary)) {
            std::error_code error;
            fs::rename(fs::path(temporary.toStdString()), fs::path(databaseFile.toStdString()),
                       error);
            replaced = !error;
            if (replaced) {
                syncFile(QFileInfo(databaseFile).absolutePath());  // makes the rename durable
            } else {
                WriteLog(kSource, QString::fromStdString(error.message()), LogError);
            }
        }
        if (!replaced) {
            // The file stays the original; give it back its WAL mode.
            runOn(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        }
    }
    if (!replaced) {
        QFile::remove(temporary);
    }
    return replaced;
}

}  // namespace tallisk
