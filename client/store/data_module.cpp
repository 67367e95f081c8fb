#include "store/data_module.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace tallisk {

namespace {

QString newConnectionName(const char* role) {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(++counter);
}

// SQLite's result codes for a file that is not a database (SQLITE_NOTADB)
// and for pages that do not hold together (SQLITE_CORRUPT); the driver gives
// them as the error's native code, possibly extended in the high bits.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

bool isDamage(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    return ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

// The engine's message for a failed statement, followed by what the
// operator should do when the cause is a damaged file.
QString statementError(const QString& sql, const QSqlError& error, const QSqlDatabase& db) {
    QString text = sql + u',' + error.text();
    if (isDamage(error)) {
        text += QStringLiteral("; ") + DamagedDatabaseMessage(db.databaseName());
    }
    return text;
}

// Opens `name` on the file; the error text is empty on success.
QString openConnection(const QString& name, const QString& databaseFile, int busyTimeoutMs) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(databaseFile);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        return db.lastError().text();
    }
    // SQLite reads the file at the first statement, not at the open: a file
    // of other bytes or a cut-off database shows here, before anything is
    // written to it. The connection is closed so that no statement writes
    // into the damaged file later either.
    QString damage;
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")) &&
            isDamage(probe.lastError())) {
            damage = DamagedDatabaseMessage(databaseFile) + QStringLiteral(" (") +
                     probe.lastError().text() + u')';
        }
    }
    if (!damage.isEmpty()) {
        db.close();
        return damage;
    }
    // Readers and the one writer do not block each other in WAL mode.
    QSqlQuery wal(db);
    wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Every commit survives the process being killed without a sync to the
    // disk; only a power loss may take back the last commits, and the file
    // stays whole. A sync per commit kept the windows' thread, where the rows
    // are written, waiting on the disk for up to seconds under load.
    wal.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return QString();
}

void closeConnection(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

QString DamagedDatabaseMessage(const QString& databaseFile) {
    return QStringLiteral(
               "the database file %1 is damaged; it was left as it is; restore it from a copy or "
               "move it away to start a new one")
        .arg(QDir::toNativeSeparators(databaseFile));
}

bool PrepareAndRun(QSqlQuery& query, const QString& sql, const QVariantList& values) {
    if (!query.prepare(sql)) {
        return false;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    return query.exec();
}

QSqlQuery ExecQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!PrepareAndRun(query, sql, values)) {
        throw EDatabaseError(statementError(sql, query.lastError(), db));
    }
    return query;
}

TDbConnection::TDbConnection(const QString& databaseFile, int busyTimeoutMs)
    : name_(newConnectionName("tallisk-conn")) {
    error_ = openConnection(name_, databaseFile, busyTimeoutMs);
}

TDbConnection::~TDbConnection() {
    closeConnection(name_);
}

bool TDbConnection::isOpen() const {
    return database().isOpen();
}

QSqlDatabase TDbConnection::database() const {
    return QSqlDatabase::database(name_, false);
}

TDM::TDM() : connectionName_(newConnectionName("TDM")) {
    if (LoginInfo.AdoConnStr.isEmpty()) {
        // SQLite would open a private temporary database for an empty name.
        openError_ = QStringLiteral("no database file");
    } else {
        try {
            ForceFolder(QFileInfo(LoginInfo.AdoConnStr).absolutePath());
            openError_ = openConnection(connectionName_, LoginInfo.AdoConnStr, 5000);
        } catch (const EInOutError& error) {
            openError_ = error.message();
        }
    }
    if (!openError_.isEmpty()) {
        WriteLog(QStringLiteral("TDM.DataModuleCreate"), openError_, LogError);
        qCWarning(lcStore) << "local store" << LoginInfo.AdoConnStr << "not opened:" << openError_;
    } else {
        qCDebug(lcStore) << "local store opened:" << LoginInfo.AdoConnStr;
    }
}

TDM::~TDM() {
    aqyBatchInfo.clear();
    aqyScanPaperData.clear();
    aqyCurrScan.clear();
    aqyStudent.clear();
    aqyPublic.clear();
    closeConnection(connectionName_);
}

bool TDM::connected() const {
    return connection().isOpen();
}

QSqlDatabase TDM::connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

std::unique_ptr<TDbConnection> TDM::CreateAdoConn() {
    return std::make_unique<TDbConnection>(LoginInfo.AdoConnStr);
}

bool TDM::RunSQL(const QString& sql, const QVariantList& values) {
    int rows = 0;
    return RunSQL(sql, values, rows);
}

bool TDM::RunSQL(const QString& sql, const QVariantList& values, int& rowsAffected) {
    rowsAffected = 0;
    QSqlQuery query(connection());
    if (!PrepareAndRun(query, sql, values)) {
        // The statement holds placeholders only, so no value reaches the log.
        WriteLog(QStringLiteral("TDM.RunSQL"), statementError(sql, query.lastError(), connection()),
                 LogError);
        qCDebug(lcStore) << "statement failed:" << query.lastError().text();
        return false;
    }
    rowsAffected = query.numRowsAffected();
    return true;
}

QVariant TDM::ReturnFirstFields(const QString& sql, const QVariantList& values) {
    const TDbConnection own(LoginInfo.AdoConnStr);
    if (!own.isOpen()) {
        WriteLog(QStringLiteral("TDM.ReturnFirstFields"), own.errorText(), LogError);
        return QString();
    }
    QSqlQuery query(own.database());
    if (!PrepareAndRun(query, sql, values)) {
        WriteLog(QStringLiteral("TDM.ReturnFirstFields"),
                 statementError(sql, query.lastError(), own.database()), LogError);
        return QString();
    }
    return query.next() ? query.value(0) : QVariant(QString());
}

bool TDM::openQuery(QSqlQueryModel& model, const QString& sql, const QVariantList& values,
                    QString& error) {
    model.clear();
    QSqlQuery query(connection());
    if (!PrepareAndRun(query, sql, values)) {
        error = statementError(sql, query.lastError(), connection());
        return false;
    }
    model.setQuery(std::move(query));
    if (model.lastError().isValid()) {
        error = statementError(sql, model.lastError(), connection());
        return false;
    }
    return true;
}

void TDM::GetDataBySQL(QSqlQueryModel& query, const QString& sql, const QVariantList& values) {
    QString error;
    if (!openQuery(query, sql, values, error)) {
        WriteLog(QStringLiteral("TDM.GetDataBySQL"), error, LogError);
    }
}

void TDM::GetDataTbatchInfo(const QString& batchId) {
    QString error;
    const bool opened =
        batchId.isEmpty()
            ? openQuery(aqyBatchInfo,
                        QStringLiteral("Select * from tBatchInfo Order by BatchID desc"), {}, error)
            : openQuery(aqyBatchInfo,
                        QStringLiteral(
                            "Select * from tBatchInfo where BatchId = ? Order by BatchID desc"),
                        {batchId}, error);
    if (!opened) {
        throw EDatabaseError(error);
    }
}

void TDM::GetDataScanPaperData(QSqlQueryModel& query, const QString& batchId, bool onlyErrors) {
    const QString sql =
        onlyErrors ? QStringLiteral(
                         "Select * from tScanPaperData where BatchId = ? and "
                         "(DetResult <> 1  or UplResult <> 1) Order by id")
                   : QStringLiteral("Select * from tScanPaperData where BatchId = ? Order by id");
    QString error;
    if (!openQuery(query, sql, {batchId}, error)) {
        throw EDatabaseError(error);
    }
}

bool TDM::AppendBatchID(const QString& batchId, const QString& examTypeCaption) {
    static const QString sql = QStringLiteral(
        "insert into tBatchInfo (BatchID,NumCount,DetCount,UplCount,UserID,CreateDt, DetErrCount, "
        "UplErrCount, ExamId, ExamName, CourseID, CourseName, PaperId, PaperName, ExamType, "
        "ExamTypeName, PaperOrder)  values (?,0,0,0,?,?,0,0,?,?,?,?,?,?,?,?,?)");
    const TPubBusinessInfo& business = PubBusinessInfo;
    const QVariantList values{batchId,
                              LoginInfo.userId(),
                              NowDateTimeText(),
                              business.CurrExamID,
                              business.CurrExamName,
                              business.CurrCourseID,
                              business.CurrCourseName,
                              business.CurrPaperId,
                              business.CurrPaperName,
                              static_cast<int>(business.CurrExamType),
                              examTypeCaption,
                              business.CurrPaperOrder};
    QSqlQuery query(connection());
    if (!PrepareAndRun(query, sql, values)) {
        WriteLog(QStringLiteral("TDM.AppendBatchID"),
                 statementError(sql, query.lastError(), connection()), LogError);
        return false;
    }
    return query.numRowsAffected() == 1;
}

}  // namespace tallisk
