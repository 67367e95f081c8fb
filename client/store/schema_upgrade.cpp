// The schema upgrade of the local database, run at every start. It inspects
// the actual tables, indexes and columns and applies each change only where
// it is missing, so any number of runs leaves the same schema. Statements the
// SQLite engine cannot run as the Jet engine did get equivalents of the same
// effect: dropping a column on an engine without DROP COLUMN, and turning
// the auto-increment `id` into text, rebuild the table; `mid`/`len` become
// `substr`/`length`.
#include "store/data_module.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

// Source name that every log line of the upgrade carries.
const QString kSource = QStringLiteral("TDM.UpdateDBBySQL");

// A schema read that fails ends the upgrade (ExecQuery raises the base).
class EUpgradeStop : public EDatabaseError {
  public:
    // Thrown when a table shows no columns or a paper row cannot be written. UpdateDBBySQL catches
    // it as its EDatabaseError base, and the upgrade ends there with the steps already done kept.
    explicit EUpgradeStop(const QString& message) : EDatabaseError(message) {}
};

struct Column {
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;  // the default's SQL text, null when none
    int primaryKeyPart = 0;
};

// New installations: both tables with every column. The base columns' text
// types are unbounded where values can be long (answers, image paths).
const char* const kCreateBatchInfo =
    "create table tBatchInfo (BatchID Text(50) primary key, NumCount int, DetCount int, "
    "UplCount int, UserID Text(50), CreateDt datetime, DetErrCount int, UplErrCount int, "
    "ExamId Text(20), ExamName Text(100), CourseID Text(20), CourseName Text(100), "
    "PaperId Text(20), PaperName Text(100), ExamType int, ExamTypeName Text(20), "
    "PaperOrder Text(5))";
// SQLite accepts any declared type name such as Text(50), LongText or bit and gives it an
// affinity, so these types need no translation.
const char* const kCreateScanPaperData =
    "create table tScanPaperData (id Text(50) primary key, BatchId Text(50), Caption Text(10), "
    "PaperState Text(100), ImageNameA Text(50), ImageNameB Text(50), ImagePathA LongText, "
    "ImagePathB LongText, DetResult int, UplResult int, PaperQCode Text(255), "
    "PaperName Text(255), GradeName Text(255), ClassName Text(255), StudentID Text(255), "
    "StudentNumber Text(255), StudentName Text(255), PaperAnswer LongText, NoneFlag int, "
    "OffSet LongText, DetectJSON LongText, ExamCourseID Text(10), UnfilledCount int, "
    "IsLocalJSON bit, DoubtJSON LongText)";
// run() executes this only when checkTables found no tStudent.
const char* const kCreateStudent =
    "Create table tStudent (gradeId Text(20),  gradeName Text(20),  classID Text(20),  "
    "className Text(20),  StudentID Text(20),  StudentName Text(20),  StudentNumber Text(20),  "
    "ExaminationRoom Text(20),  ExaminationSeat Text(20) )";

// SQLite identifiers match regardless of case, so every schema-name test here ignores case as
// well.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Schema names are never values from outside, but they are quoted all the same.
QString quoted(const QString& identifier) {
    // Each embedded quote is doubled, so a"b becomes "a""b".
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

struct SchemaObject {
    QString name;
    QString table;
    QString sql;
};

// Lists the user objects of one type (table, index, view or trigger) in rowid order. The escaped
// underscore makes the pattern skip only names that really begin with sqlite_, such as
// sqlite_autoindex_..., and not a name like sqliteX.
std::vector<SchemaObject> schemaObjects(const QSqlDatabase& db, const QString& type) {
    QSqlQuery query = ExecQuery(
        db,
        QStringLiteral("select name, tbl_name, sql from sqlite_master where type = ? and name "
                       "not like 'sqlite\\_%' escape '\\' order by rowid"),
        {type});
    std::vector<SchemaObject> objects;
    while (query.next()) {
        objects.push_back(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    }
    return objects;
}

std::vector<Column> columnsOf(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query = ExecQuery(
        db,
        QStringLiteral("select name, type, \"notnull\", dflt_value, pk from pragma_table_info(?)"),
        {table});
    std::vector<Column> columns;
    while (query.next()) {
        columns.push_back({query.value(0).toString(), query.value(1).toString(),
                           query.value(2).toInt() != 0, query.value(3), query.value(4).toInt()});
    }
    if (columns.empty()) {
        throw EUpgradeStop(QStringLiteral("no columns: ") + table);
    }
    return columns;
}

bool hasColumn(const std::vector<Column>& columns, const QString& name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const Column& c) { return sameName(c.name, name); });
}

// Reads the engine's version to decide whether ALTER TABLE ... DROP exists. "3.34.1" splits into 3
// and 34 and gives false; "3.45.0" gives 3 and 45 and gives true. No result row also gives false,
// which sends dropColumn to the rebuild.
bool engineDropsColumns(const QSqlDatabase& db) {
    QSqlQuery query = ExecQuery(db, QStringLiteral("select sqlite_version()"));
    if (!query.next()) {
        return false;
    }
    const QStringList parts = query.value(0).toString().split(u'.');
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return major > 3 || (major == 3 && minor >= 35);
}

// One image of one paper row during the relocation.
struct ImageMove {
    // oldPath holds the stored path at first. After a successful copy it holds the resolved
    // source, which is the file removeOld deletes.
    QString oldPath;
    QString fileName;
    // Set only when a fresh copy was made; only then may the old file be deleted.
    bool copied = false;
};

// A batch id names a folder below the image folder; anything that could
// leave that folder is refused.
bool isSingleFolderName(const QString& name) {
    // Empty, "." and ".." are refused, as is any slash, backslash or NUL. So "B7" passes, while
    // "../B7" and "a/b" do not.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

class SchemaUpgrade {
  public:
    // db_ is the module's connection, read for schema queries and transactions. Writes go through
    // dm_.RunSQL, which logs a failing statement.
    SchemaUpgrade(TDM& dm, bool rebuildToDropColumns)
        : dm_(dm), db_(dm.connection()), rebuildToDropColumns_(rebuildToDropColumns) {}

    // The order matters. tStudent must exist before checkIndexes puts an index on it.
    // relocateImages must leave ImagePathA/B as "BatchId/name" before upgradeScanPaperData derives
    // ImageNameA/B from them. Every step checks the current schema first, so a run that stops
    // partway is picked up at the next start.
    void run() {
        dropViews();
        const bool studentExisted = checkTables();
        if (!studentExisted) {
            exec(QString::fromLatin1(kCreateStudent));
        }
        checkIndexes();
        upgradeBatchInfo();
        relocateImages();
        upgradeScanPaperData();
        upgradeStudent();
    }

    // Drops a column with the engine's own statement where it has one,
    // otherwise by rebuilding the table without it.
    void dropColumn(const QString& table, const QString& column) {
        // setRebuildToDropColumns(true) forces the rebuild even on an engine of 3.35 or later.
        if (!rebuildToDropColumns_ && engineDropsColumns(db_)) {
            exec(QStringLiteral("alter table %1 drop %2").arg(table, column));
        } else {
            rebuildTable(table, column, false);
        }
    }

  private:
    // Logs each statement at info level before it runs. Only rebuildTable acts on the result; the
    // other callers go on whether the statement succeeded or not.
    bool exec(const QString& sql) {
        WriteLog(kSource, sql, LogInfo);
        return dm_.RunSQL(sql);
    }

    // Every view is dropped, whichever tables it reads.
    void dropViews() {
        for (const SchemaObject& view : schemaObjects(db_, QStringLiteral("view"))) {
            exec(QStringLiteral("Drop View ") + quoted(view.name));
        }
    }

    // Returns whether tStudent existed.
    bool checkTables() {
        // The obsolete tPaperPicture and tTestPaperModel tables are dropped as the scan meets
        // them. A missing batch or paper table is created after the scan with its full column set,
        // which the later add-column steps then find present.
        bool student = false, batchInfo = false, scanPaperData = false;
        for (const SchemaObject& table : schemaObjects(db_, QStringLiteral("table"))) {
            if (sameName(table.name, QStringLiteral("tStudent"))) {
                student = true;
            } else if (sameName(table.name, QStringLiteral("tBatchInfo"))) {
                batchInfo = true;
            } else if (sameName(table.name, QStringLiteral("tScanPaperData"))) {
                scanPaperData = true;
            } else if (sameName(table.name, QStringLiteral("tPaperPicture"))) {
                exec(QStringLiteral("Drop Table tPaperPicture"));
            } else if (sameName(table.name, QStringLiteral("tTestPaperModel"))) {
                exec(QStringLiteral("Drop Table tTestPaperModel"));
            }
        }
        // No database file is delivered here: a new installation starts empty.
        if (!batchInfo) {
            exec(QString::fromLatin1(kCreateBatchInfo));
        }
        if (!scanPaperData) {
            exec(QString::fromLatin1(kCreateScanPaperData));
        }
        return student;
    }

    // Obsolete indexes are matched by name on their own table only, so an index called UserID on
    // tStudent is left alone.
    void checkIndexes() {
        static const QStringList batchInfoDrops{
            QStringLiteral("BatchID"), QStringLiteral("NumCount"), QStringLiteral("UserID")};
        static const QStringList paperDrops{QStringLiteral("CoursID"), QStringLiteral("PaperQCode"),
                                            QStringLiteral("ProjectID"),
                                            QStringLiteral("StudentID"), QStringLiteral("UserID")};
        bool studentNumberIndex = false;
        for (const SchemaObject& index : schemaObjects(db_, QStringLiteral("index"))) {
            // SQLite index names are global: "DROP INDEX x ON t" becomes "DROP INDEX x".
            if (sameName(index.table, QStringLiteral("tBatchInfo"))) {
                for (const QString& name : batchInfoDrops) {
                    if (sameName(index.name, name)) {
                        exec(QStringLiteral("DROP INDEX ") + name);
                    }
                }
            } else if (sameName(index.table, QStringLiteral("tScanPaperData"))) {
                for (const QString& name : paperDrops) {
                    if (sameName(index.name, name)) {
                        exec(QStringLiteral("DROP INDEX ") + name);
                    }
                }
            } else if (sameName(index.table, QStringLiteral("tStudent")) &&
                       sameName(index.name, QStringLiteral("StudentNumber"))) {
                studentNumberIndex = true;
            }
        }
        // Created unless the scan found an index of that name on tStudent.
        if (!studentNumberIndex) {
            exec(QStringLiteral("Create INDEX StudentNumber on tStudent(StudentNumber)"));
        }
    }

    void upgradeBatchInfo() {
        const std::vector<Column> columns = columnsOf(db_, QStringLiteral("tBatchInfo"));
        const auto missing = [&](const char* name) {
            return !hasColumn(columns, QString::fromLatin1(name));
        };
        if (missing("CreateDt")) {
            exec(QStringLiteral("alter table tBatchInfo add CreateDt datetime"));
        }
        // When DetErrCount is new, the old DetCount moves into it and DetCount becomes the
        // remainder: NumCount 50 with DetCount 3 ends as DetErrCount 3 and DetCount 47.
        // UplErrCount and UplCount get the same treatment. Each runs once only, because the new
        // column's presence skips it afterwards.
        if (missing("DetErrCount")) {
            exec(QStringLiteral("alter table tBatchInfo add DetErrCount int"));
            exec(QStringLiteral("update tBatchInfo Set DetErrCount = DetCount"));
            exec(QStringLiteral("update tBatchInfo Set DetCount = NumCount - DetErrCount"));
        }
        if (missing("UplErrCount")) {
            exec(QStringLiteral("alter table tBatchInfo add UplErrCount int"));
            exec(QStringLiteral("update tBatchInfo Set UplErrCount = UplCount"));
            exec(QStringLiteral("update tBatchInfo Set UplCount = NumCount - UplErrCount"));
        }
        // Each column is checked on its own, so a table missing only some of them gets just those,
        // added in this order.
        static const char* const kAdded[][2] = {
            {"ExamId", "Text(20)"},      {"ExamName", "Text(100)"},   {"CourseID", "Text(20)"},
            {"CourseName", "Text(100)"}, {"PaperId", "Text(20)"},     {"PaperName", "Text(100)"},
            {"ExamType", "int"},         {"ExamTypeName", "Text(20)"}};
        for (const auto& column : kAdded) {
            if (missing(column[0])) {
                exec(QStringLiteral("alter table tBatchInfo add %1 %2")
                         .arg(QLatin1String(column[0]), QLatin1String(column[1])));
            }
        }
        // ErrCount is removed after the additions. A rebuild reads the columns afresh, so the
        // columns just added survive it.
        if (!missing("ErrCount")) {
            dropColumn(QStringLiteral("tBatchInfo"), QStringLiteral("ErrCount"));
        }
        if (missing("PaperOrder")) {
            exec(QStringLiteral("alter table tBatchInfo add PaperOrder Text(5)"));
        }
    }

    void relocateImages() {
        // Runs while the CHANG_IMAGE_PATH setting is "0", its default. Writing "1" at the end
        // makes this a one-time step. A run stopped by a row that cannot be written leaves the
        // setting at "0", and the next start repeats the relocation.
        if (ReadString(QStringLiteral("SYSTEM"), QStringLiteral("CHANG_IMAGE_PATH"),
                       QStringLiteral("0")) != QStringLiteral("0")) {
            return;
        }
        struct PaperRow {
            qint64 rowId;
            QString batchId;
            QVariant storedA;
            QVariant storedB;
            QString pathA;
            QString pathB;
        };
        // All rows are read first, and the select is closed by its scope before any update touches
        // the same table.
        std::vector<PaperRow> rows;
        {
            QSqlQuery query = ExecQuery(
                db_, QStringLiteral(
                         "Select rowid, BatchId, ImagePathA, ImagePathB from tScanPaperData"));
            while (query.next()) {
                rows.push_back({query.value(0).toLongLong(), query.value(1).toString(),
                                query.value(2), query.value(3), query.value(2).toString().trimmed(),
                                query.value(3).toString().trimmed()});
            }
        }
        for (const PaperRow& row : rows) {
            // A row whose batch id is not a single folder name is logged with both paths and left
            // as it is. The setting is still written at the end, so such a row is not retried.
            if (!isSingleFolderName(row.batchId)) {
                WriteLog(kSource, QStringLiteral("图像移动失败：") + row.pathA + u',' + row.pathB,
                         LogError);
                continue;
            }
            const QString folder = LoginInfo.ImagePath + row.batchId;
            ForceFolder(folder);
            ImageMove a = moveImage(row.pathA, folder);
            ImageMove b = moveImage(row.pathB, folder);
            // An empty path keeps its stored value (empty text or null).
            const auto newPath = [&](const ImageMove& move, const QVariant& stored) {
                // A non-empty path is stored relative to the image folder: batch B7 with file
                // p1.jpg stores "B7/p1.jpg".
                return move.oldPath.isEmpty() ? stored
                                              : QVariant(row.batchId + u'/' + move.fileName);
            };
            QSqlQuery update(db_);
            update.prepare(QStringLiteral(
                "update tScanPaperData set ImagePathA = ?, ImagePathB = ? where rowid = ?"));
            update.addBindValue(newPath(a, row.storedA));
            update.addBindValue(newPath(b, row.storedB));
            update.addBindValue(row.rowId);
            if (!update.exec()) {
                // The copies stay; the old files are kept until the row is written.
                throw EUpgradeStop(update.lastQuery() + u',' + update.lastError().text());
            }
            // Old files are deleted only after the row points at the new place.
            removeOld(a);
            removeOld(b);
        }
        WriteString(QStringLiteral("SYSTEM"), QStringLiteral("CHANG_IMAGE_PATH"),
                    QStringLiteral("1"));
    }

    ImageMove moveImage(const QString& oldPath, const QString& folder) {
        // An empty path returns at once with copied false, so nothing is written or deleted for
        // it.
        ImageMove move{oldPath, FileNameOf(oldPath), false};
        if (oldPath.isEmpty()) {
            return move;
        }
        // A relative path names a file below the image folder.
        const QString source =
            QFileInfo(oldPath).isAbsolute() ? oldPath : LoginInfo.ImagePath + oldPath;
        const fs::path from(source.toStdString());
        const fs::path to((folder + u'/' + move.fileName).toStdString());
        std::error_code error;
        // On a repeated run an already moved row stores "B7/p1.jpg". That resolves to ImagePath +
        // "B7/p1.jpg", the same file as the target, so it is neither copied nor deleted; deleting
        // it would lose the only copy. An error from exists or equivalent counts as not in place.
        if (fs::exists(to, error) && fs::equivalent(from, to, error)) {
            return move;  // already in place: nothing to copy or delete
        }
        error.clear();
        // The copy needs a regular source file and a non-empty file name. overwrite_existing
        // replaces a target left by an earlier run. On any failure the source is left untouched
        // and only a log line is written.
        const bool copied = fs::is_regular_file(from, error) && !move.fileName.isEmpty() &&
                            fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) &&
                            !error;
        if (!copied) {
            WriteLog(kSource, QStringLiteral("图像移动失败：") + oldPath, LogError);
            return move;
        }
        // Keeping the resolved source, not the stored relative path, makes removeOld delete the
        // file that was actually copied.
        move.oldPath = source;
        move.copied = true;
        return move;
    }

    void removeOld(const ImageMove& move) {
        if (!move.copied) {
            return;
        }
        std::error_code error;
        // A failed delete is only logged, since the row already names the copy.
        if (!fs::remove(fs::path(move.oldPath.toStdString()), error) || error) {
            WriteLog(kSource, QStringLiteral("图像删除失败：") + move.oldPath, LogError);
        }
    }

    void upgradeScanPaperData() {
        const QString table = QStringLiteral("tScanPaperData");
        const std::vector<Column> columns = columnsOf(db_, table);
        const auto missing = [&](const char* name) {
            return !hasColumn(columns, QString::fromLatin1(name));
        };
        const auto idColumn = std::find_if(columns.begin(), columns.end(), [](const Column& c) {
            return sameName(c.name, QStringLiteral("id"));
        });
        // Only an INTEGER PRIMARY KEY counts up by itself in SQLite.
        if (idColumn != columns.end() && idColumn->primaryKeyPart > 0 &&
            sameName(idColumn->type, QStringLiteral("INTEGER"))) {
            // The rebuild turns id into Text(50) and its values into text, so 42 becomes '42'.
            // Once id is text this test no longer matches, and later runs skip the rebuild.
            rebuildTable(table, QString(), true);
        }
        if (missing("Caption")) {
            exec(QStringLiteral("alter table tScanPaperData add Caption Text(10)"));
        }
        if (missing("DetectJSON")) {
            exec(QStringLiteral("alter table tScanPaperData add DetectJSON LongText"));
        }
        if (missing("ImageNameA")) {
            exec(QStringLiteral("alter table tScanPaperData add ImageNameA Text(50)"));
            // substr skips the batch id and its slash. ImagePathA "B7/p1.jpg" with BatchId "B7"
            // (length 2) starts at position 4, giving "p1.jpg".
            exec(QStringLiteral(
                "update tScanPaperData Set ImageNameA = substr(ImagePathA, length(BatchId) + 2)"));
        }
        if (missing("ImageNameB")) {
            exec(QStringLiteral("alter table tScanPaperData add ImageNameB Text(50)"));
            exec(QStringLiteral(
                "update tScanPaperData Set ImageNameB = substr(ImagePathB, length(BatchId) + 2)"));
        }
        // Each obsolete column is dropped only where present. missing tests the column list read
        // at the start of this method, and the id rebuild above keeps the same column names.
        if (!missing("ProjectID")) {
            dropColumn(table, QStringLiteral("ProjectID"));
        }
        if (!missing("CoursID")) {
            dropColumn(table, QStringLiteral("CoursID"));
        }
        if (missing("ExamCourseID")) {
            exec(QStringLiteral("alter table tScanPaperData add ExamCourseID Text(10)"));
        }
        if (!missing("UserId")) {
            dropColumn(table, QStringLiteral("UserId"));
        }
        if (missing("UnfilledCount")) {
            exec(QStringLiteral("alter table tScanPaperData add UnfilledCount int"));
        }
        if (missing("IsLocalJSON")) {
            exec(QStringLiteral("alter table tScanPaperData add IsLocalJSON bit"));
        }
        if (missing("DoubtJSON")) {
            exec(QStringLiteral("alter table tScanPaperData add DoubtJSON LongText"));
        }
    }

    // The module's student list filters on ExaminationRoom, so both columns are added to an older
    // tStudent.
    void upgradeStudent() {
        const std::vector<Column> columns = columnsOf(db_, QStringLiteral("tStudent"));
        if (!hasColumn(columns, QStringLiteral("ExaminationRoom"))) {
            exec(QStringLiteral("alter table tStudent add ExaminationRoom Text(20)"));
        }
        if (!hasColumn(columns, QStringLiteral("ExaminationSeat"))) {
            exec(QStringLiteral("alter table tStudent add ExaminationSeat Text(20)"));
        }
    }

    // Rebuilds a table in one transaction: without `droppedColumn` when one
    // is named, with `id` as Text(50) (its numbers turned into text) when
    // `idToText` is set. Indexes and triggers are created again; one that
    // names the dropped column fails the rebuild, as the engine's own drop
    // would, and the table stays as it was.
    void rebuildTable(const QString& table, const QString& droppedColumn, bool idToText) {
        // Read afresh, so the columns added by earlier steps are carried over.
        const std::vector<Column> columns = columnsOf(db_, table);
        std::vector<SchemaObject> dependents;
        // Indexes and triggers of the table are saved before it is dropped, since dropping the
        // table removes them. Those with no SQL text, made by the engine itself, are left out.
        for (const QString& type : {QStringLiteral("index"), QStringLiteral("trigger")}) {
            for (SchemaObject& object : schemaObjects(db_, type)) {
                if (sameName(object.table, table) && !object.sql.isEmpty()) {
                    dependents.push_back(std::move(object));
                }
            }
        }
        QStringList definitions, kept, selected, keyParts;
        std::vector<const Column*> keyColumns;
        // Each kept column keeps its declared type, NOT NULL and default text. Only id changes
        // type, and only when idToText is set.
        for (const Column& column : columns) {
            if (!droppedColumn.isEmpty() && sameName(column.name, droppedColumn)) {
                continue;
            }
            const bool textId = idToText && sameName(column.name, QStringLiteral("id"));
            QString definition =
                quoted(column.name) + u' ' + (textId ? QStringLiteral("Text(50)") : column.type);
            if (column.notNull) {
                definition += QStringLiteral(" not null");
            }
            if (!column.defaultValue.isNull()) {
                definition += QStringLiteral(" default ") + column.defaultValue.toString();
            }
            definitions.append(definition);
            kept.append(quoted(column.name));
            // selected matches kept position by position. Only id is wrapped in a cast.
            selected.append(textId ? QStringLiteral("cast(%1 as text)").arg(quoted(column.name))
                                   : quoted(column.name));
            if (column.primaryKeyPart > 0) {
                keyColumns.push_back(&column);
            }
        }
        // Sorting by key position keeps the order of a composite key: a column with pk 2 follows
        // the one with pk 1.
        std::sort(keyColumns.begin(), keyColumns.end(), [](const Column* a, const Column* b) {
            return a->primaryKeyPart < b->primaryKeyPart;
        });
        for (const Column* column : keyColumns) {
            keyParts.append(quoted(column->name));
        }
        // A table with no primary key gets no key clause.
        if (!keyParts.isEmpty()) {
            definitions.append(QStringLiteral("primary key (%1)").arg(keyParts.join(u',')));
        }

        // The copy is built under a prefixed name and then renamed over the original. For example,
        // tScanPaperData is built as tallisk_rebuild_tScanPaperData until the rename.
        const QString rebuilt = QStringLiteral("tallisk_rebuild_") + table;
        QSqlDatabase db = db_;
        // When no transaction can be begun, nothing is changed and the table keeps its old form.
        if (!db.transaction()) {
            WriteLog(kSource, db.lastError().text(), LogError);
            return;
        }
        // The && chain stops at the first failing statement. The dependents loop then runs none of
        // its statements.
        bool ok =
            exec(QStringLiteral("create table %1 (%2)")
                     .arg(quoted(rebuilt), definitions.join(QStringLiteral(", ")))) &&
            exec(QStringLiteral("insert into %1 (%2) select %3 from %4")
                     .arg(quoted(rebuilt), kept.join(u','), selected.join(u','), quoted(table))) &&
            exec(QStringLiteral("drop table %1").arg(quoted(table))) &&
            exec(QStringLiteral("alter table %1 rename to %2").arg(quoted(rebuilt), quoted(table)));
        for (const SchemaObject& object : dependents) {
            ok = ok && exec(object.sql);
        }
        // A failed statement or a failed commit rolls everything back, leaving the original table
        // with its data, indexes and triggers.
        if (ok && db.commit()) {
            return;
        }
        db.rollback();
        WriteLog(kSource, QStringLiteral("rebuild of %1 undone").arg(table), LogError);
    }

    TDM& dm_;
    QSqlDatabase db_;
    bool rebuildToDropColumns_;
};

}  // namespace

// Without an open connection there is nothing to upgrade, so the error is logged and the method
// returns.
void TDM::UpdateDBBySQL() {
    if (!connected()) {
        WriteLog(kSource, QStringLiteral("no database connection"), LogError);
        return;
    }
    // Only EDatabaseError (EUpgradeStop and ExecQuery's errors included) and EInOutError are
    // caught and logged. The upgrade ends there with earlier steps kept; any other exception
    // reaches the caller.
    try {
        SchemaUpgrade(*this, rebuildToDropColumns_).run();
    } catch (const EDatabaseError& error) {
        WriteLog(kSource, QString::fromStdString(error.what()), LogError);
    } catch (const EInOutError& error) {
        WriteLog(kSource, error.message(), LogError);
    }
}

}  // namespace tallisk
