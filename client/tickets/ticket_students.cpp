/*
 * Reads the students for tickets from the roster store in one of four selections. The matching
 * roster query is run, and each returned row is copied into a TTicketStudent in the order the rows
 * come back. A failed read leaves ok false with the store's error.
 */
#include "tickets/ticket_students.h"

#include "roster/roster_store.h"

namespace tallisk {

TTicketStudentsRead ReadTicketStudents(const QSqlDatabase& db, TTicketSelection selection,
                                       const QString& value) {
    TRosterQuery query;
    switch (selection) {
        case TTicketSelection::Room:
            query = StudentsInRoomQuery(value);
            break;
        case TTicketSelection::Class:
            query = StudentsInClassQuery(value);
            break;
        // The value is passed through to the store's query unchanged.
        case TTicketSelection::Number:
            query = StudentsWithNumberQuery(value);
            break;
        case TTicketSelection::All:
            query = AllStudentsQuery();
            break;
    }
    TTicketStudentsRead result;
    QList<TRosterRow> rows;
    result.ok = ReadRosterRows(db, query, &rows, &result.error);
    for (const TRosterRow& row : rows) {
        const TRosterStudent& student = row.student;
        // The room is copied as it is, even when empty. FillTicketText is what substitutes
        // kUnassignedRoom when the text is filled in.
        result.students << TTicketStudent{student.number, student.name, student.className,
                                          student.room, student.seat};
    }
    return result;
}

}  // namespace tallisk
