// The data module: the client's connection to its local SQLite database, the
// named queries the windows bind to, and the operations every other part uses
// to run statements and read values. Statements take their values as bound
// parameters ("?" placeholders), never spliced into the text.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <stdexcept>

namespace tallisk {

// Raised by the two list operations whose errors reach their caller.
class EDatabaseError : public std::runtime_error {
  public:
    explicit EDatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A connection of its own, closed and released when this goes out of scope.
// Qt connections belong to the thread that opened them.
class TDbConnection {
  public:
    // Opens the database file in WAL mode; `busyTimeoutMs` is how long a
    // statement waits for another connection's lock. A damaged file is not
    // opened; errorText() then says so (DamagedDatabaseMessage).
    explicit TDbConnection(const QString& databaseFile, int busyTimeoutMs = 5000);
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    bool isOpen() const;
    QString errorText() const { return error_; }
    QSqlDatabase database() const;

  private:
    QString name_;
    QString error_;
};

class TDM {
  public:
    // Statements the windows open the named queries with.
    static constexpr const char* kBatchListSql = "select * from tBatchInfo order by BatchId desc";
    static constexpr const char* kStudentListSql =
        "Select * from tStudent where ifnull(ExaminationRoom,'') = ''";

    // Opens the connection to LoginInfo.AdoConnStr (DataModuleCreate). A
    // damaged file is left closed and as it is: connected() is false and
    // openError() and the log say which file and what to do.
    TDM();
    // Closes the named queries and the connection (DataModuleDestroy).
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    bool connected() const;
    QSqlDatabase connection() const;
    // Why the connection could not be opened; empty when it was.
    QString openError() const { return openError_; }

    // A new, separate connection to the same file, owned by the caller (for
    // another thread, which cannot use this module's connection).
    static std::unique_ptr<TDbConnection> CreateAdoConn();

    // Executes one statement; false, logged with the statement and the
    // engine's message, when it fails.
    bool RunSQL(const QString& sql, const QVariantList& values = {});
    // As RunSQL, also giving the number of rows changed.
    bool RunSQL(const QString& sql, const QVariantList& values, int& rowsAffected);

    // The first column of the first row, read over a connection of its own;
    // an empty text when there is no row or the statement fails.
    QVariant ReturnFirstFields(const QString& sql, const QVariantList& values = {});

    // Re-opens a query model with a statement; errors are logged.
    void GetDataBySQL(QSqlQueryModel& query, const QString& sql, const QVariantList& values = {});

    // Re-opens the batch list: one batch, or all for an empty id. Raises
    // EDatabaseError when the list cannot be opened.
    void GetDataTbatchInfo(const QString& batchId);
    // Re-opens a paper list of one batch in arrival order; `onlyErrors` keeps
    // the papers whose recognition or upload is not a success. Raises
    // EDatabaseError when the list cannot be opened.
    void GetDataScanPaperData(QSqlQueryModel& query, const QString& batchId, bool onlyErrors);

    // Inserts the batch row for the current selection (PubBusinessInfo) and
    // the signed-in user; `examTypeCaption` is the exam type as the chooser
    // shows it. True when exactly one row was inserted.
    bool AppendBatchID(const QString& batchId, const QString& examTypeCaption);

    // The schema upgrade, run at every start; see schema_upgrade.cpp.
    void UpdateDBBySQL();

    QSqlQueryModel aqyBatchInfo;
    QSqlQueryModel aqyScanPaperData;
    QSqlQueryModel aqyCurrScan;
    QSqlQueryModel aqyStudent;
    QSqlQueryModel aqyPublic;

    // Drops columns by rebuilding the table even where the engine could drop
    // them itself, as it must on SQLite before 3.35.
    void setRebuildToDropColumns(bool rebuild) { rebuildToDropColumns_ = rebuild; }

  private:
    bool openQuery(QSqlQueryModel& model, const QString& sql, const QVariantList& values,
                   QString& error);

    QString connectionName_;
    QString openError_;
    bool rebuildToDropColumns_ = false;
};

// Prepares `sql` on `query`, binds `values` in order and executes it; false
// when either step fails, the engine's message then in query.lastError().
bool PrepareAndRun(QSqlQuery& query, const QString& sql, const QVariantList& values = {});

// Runs a statement on `db` as a forward-only query, positioned before its
// first row. Raises EDatabaseError with the statement and the engine's
// message when it fails.
QSqlQuery ExecQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

// What the operator reads when the database file is not a database or its
// pages do not hold together: the file's name, that it was left as it is,
// and what to do about it.
QString DamagedDatabaseMessage(const QString& databaseFile);

// Compacts the database file into a complete copy and puts the copy in its
// place with one atomic rename. Fails, leaving the file as it was, when the
// file is missing or another connection has it open. SQLite files carry no
// password; `password` is accepted for the callers' sake and not used.
bool CompactDatabase(const QString& databaseFile, const QString& password);

}  // namespace tallisk
