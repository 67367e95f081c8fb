// The students of the local store's tStudent that tickets are made for, in
// the order they are printed.
#pragma once

#include "tickets/ticket_student.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tallisk {

enum class TTicketSelection {
    Room,    // one examination room (empty and missing rooms are one room), by seat
    Class,   // one class by its id or its name, by admission number
    Number,  // one admission number
    All,     // everyone, by grade, class and name
};

struct TTicketStudentsRead {
    bool ok = false;
    QString error;  // the statement and the engine's message when not ok
    QList<TTicketStudent> students;
};

// `value` is the room, class or number; ignored for All.
TTicketStudentsRead ReadTicketStudents(const QSqlDatabase& db, TTicketSelection selection,
                                       const QString& value);

}  // namespace tallisk
