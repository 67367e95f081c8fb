/*
 * Writes and reads the tStudent table. ReplaceRoster deletes all rows and batch-inserts the new
 * ones inside one transaction, rolling back on any failed step. The query builders return SQL with
 * positional values. ReadRosterRows binds those values in order and maps each result by its column
 * position in kRosterColumns.
 */
#include "roster/roster_store.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tallisk {

namespace {

// `where` is empty or starts with a space, so Select("", "x") gives "select <columns> from
// tStudent order by x".
QString Select(const char* where, const char* order) {
    return QStringLiteral("select %1 from tStudent%2 order by %3")
        .arg(QLatin1String(kRosterColumns), QLatin1String(where), QLatin1String(order));
}

// Bound values are never NULL: tStudent's lookups compare texts.
QString NonNull(const QString& text) {
    // A null QString would bind as SQL NULL, while the empty literal binds as an empty text.
    return text.isNull() ? QStringLiteral("") : text;
}

}  // namespace

bool ReplaceRoster(const QSqlDatabase& db, const QList<TRosterStudent>& students, QString* error,
                   int* replaced) {
    // A copy is taken because transaction(), commit() and rollback() are non-const; it refers to
    // the same connection.
    QSqlDatabase connection = db;
    const auto failed = [&](const QString& reason) {
        connection.rollback();
        if (error != nullptr) {
            *error = QStringLiteral("the roster could not be written (") + reason +
                     QStringLiteral("); the previous roster is kept");
        }
        return false;
    };
    // When the transaction cannot start there is nothing to roll back, so the error is written
    // here instead of through `failed`.
    if (!connection.transaction()) {
        if (error != nullptr) {
            *error = QStringLiteral("the roster could not be written (") +
                     connection.lastError().text() +
                     QStringLiteral("); the previous roster is kept");
        }
        return false;
    }
    QSqlQuery query(connection);
    if (!query.exec(QStringLiteral("delete from tStudent"))) {
        return failed(query.lastError().text());
    }
    const int deleted = query.numRowsAffected();
    if (!students.isEmpty()) {
        if (!query.prepare(QStringLiteral("insert into tStudent (%1) values (?, ?, ?, ?, ?, ?, ?, "
                                          "?, ?)")
                               .arg(QLatin1String(kRosterColumns)))) {
            return failed(query.lastError().text());
        }
        // Each of the nine bound columns must have one value per student for execBatch; the empty
        // list fills the columns an import lacks.
        const QVariantList empty(students.size(), QStringLiteral(""));
        QVariantList names, classes, numbers, rooms, seats;
        for (const TRosterStudent& student : students) {
            names << NonNull(student.name);
            classes << NonNull(student.className);
            numbers << NonNull(student.number);
            rooms << NonNull(student.room);
            seats << NonNull(student.seat);
        }
        // The order matches kRosterColumns: gradeId, gradeName, classID, className, StudentID,
        // StudentName, StudentNumber, ExaminationRoom, ExaminationSeat.
        const QVariantList* columns[] = {&empty, &empty,   &empty, &classes, &empty,
                                         &names, &numbers, &rooms, &seats};
        for (const QVariantList* column : columns) {
            query.addBindValue(*column);
        }
        if (!query.execBatch()) {
            return failed(query.lastError().text());
        }
    }
    if (!connection.commit()) {
        return failed(connection.lastError().text());
    }
    // The old count is reported only after the commit succeeds.
    if (replaced != nullptr) {
        *replaced = deleted;
    }
    return true;
}

int RosterSize(const QSqlDatabase& db, QString* error) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select count(*) from tStudent")) || !query.next()) {
        if (error != nullptr) {
            *error = query.lastError().text();
        }
        return -1;
    }
    return query.value(0).toInt();
}

TRosterQuery AllStudentsQuery() {
    return {Select("", "gradeId, classID, StudentName"), {}};
}

TRosterQuery StudentsInRoomQuery(const QString& room) {
    // ifnull lets an empty room match rows whose room is NULL. Numeric seats sort by value first,
    // and the text then orders ties such as non-numeric seats.
    return {Select(" where ifnull(ExaminationRoom, '') = ?",
                   "cast(ExaminationSeat as integer), ExaminationSeat, StudentNumber"),
            {NonNull(room)}};
}

TRosterQuery StudentsInClassQuery(const QString& className) {
    // A class id also finds its class: names like "高一(1)班" repeat across
    // grades, ids do not.
    return {Select(" where classID = ? or className = ?", "StudentNumber, StudentName"),
            {NonNull(className), NonNull(className)}};
}

TRosterQuery StudentsWithNumberQuery(const QString& number) {
    return {Select(" where StudentNumber = ?", "StudentName"), {NonNull(number)}};
}

bool ReadRosterRows(const QSqlDatabase& db, const TRosterQuery& query, QList<TRosterRow>* rows,
                    QString* error) {
    QSqlQuery statement(db);
    statement.setForwardOnly(true);
    bool ok = statement.prepare(query.sql);
    if (ok) {
        for (const QVariant& value : query.values) {
            statement.addBindValue(value);
        }
        ok = statement.exec();
    }
    if (!ok) {
        if (error != nullptr) {
            *error = statement.lastError().text();
        }
        return false;
    }
    // The list is cleared only after the statement runs, so a failure leaves the caller's rows
    // intact.
    rows->clear();
    while (statement.next()) {
        const auto text = [&](int column) { return NonNull(statement.value(column).toString()); };
        // Positions follow kRosterColumns. Columns 0, 1, 2 and 4 fill the row's ids and grade
        // name. Columns 5, 3, 6, 7 and 8 fill the student's name, class name, number, room and
        // seat.
        rows->append({text(0), text(1), text(2), text(4),
                      TRosterStudent{text(5), text(3), text(6), text(7), text(8)}});
    }
    return true;
}

}  // namespace tallisk
