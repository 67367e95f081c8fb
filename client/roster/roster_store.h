// The local roster table tStudent: replaced whole by an imported roster, and
// the lists the roster window shows.
#pragma once

#include "roster/roster_file.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace tallisk {

// Deletes every row of tStudent and inserts `students` in one transaction;
// imported rows have no grade, class id or student id (empty texts). On
// failure the previous roster is kept and `error` says why. `replaced` gets
// the number of students the old roster had.
bool ReplaceRoster(const QSqlDatabase& db, const QList<TRosterStudent>& students, QString* error,
                   int* replaced = nullptr);

// The number of students in tStudent; -1 with `error` when it cannot be read.
int RosterSize(const QSqlDatabase& db, QString* error = nullptr);

// A roster list as a statement and its bound values, for a query model
// (TDM::GetDataBySQL) or ReadRosterRows. Every list selects the nine columns
// of tStudent in table order (kRosterColumns).
struct TRosterQuery {
    QString sql;
    QVariantList values;
};

inline constexpr const char* kRosterColumns =
    "gradeId, gradeName, classID, className, StudentID, StudentName, StudentNumber, "
    "ExaminationRoom, ExaminationSeat";

// Every student, by gradeId, classID, StudentName.
TRosterQuery AllStudentsQuery();
// The students of one exam room by seat (seats that are numbers in numeric
// order); an empty room also finds the rows whose room is NULL.
TRosterQuery StudentsInRoomQuery(const QString& room);
// The students of one class (by class name, or by class id) in admission
// number order.
TRosterQuery StudentsInClassQuery(const QString& className);
// The students with one admission number (normally one).
TRosterQuery StudentsWithNumberQuery(const QString& number);

// A roster row as the lists give it; NULL columns read as "".
struct TRosterRow {
    QString gradeId, gradeName, classId, studentId;
    TRosterStudent student;
};

// Runs a roster list; false with `error` when the statement fails.
bool ReadRosterRows(const QSqlDatabase& db, const TRosterQuery& query, QList<TRosterRow>* rows,
                    QString* error);

}  // namespace tallisk
