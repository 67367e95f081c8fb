#include "tickets/ticket_students.h"

#include "store/data_module.h"

#include <QSqlQuery>
#include <QVariant>

namespace tallisk {

namespace {

const char* const kColumns =
    "select StudentNumber, StudentName, className, ExaminationRoom, ExaminationSeat "
    "from tStudent ";

// Seats are texts; numeric seats sort by their value ("2" before "10"), the
// text breaks ties and orders the rest.
const char* const kByRoom =
    "where ifnull(ExaminationRoom, '') = ? "
    "order by cast(ExaminationSeat as integer), ExaminationSeat, StudentNumber";
const char* const kByClass =
    "where classID = ? or className = ? order by StudentNumber, StudentName";
const char* const kByNumber = "where StudentNumber = ? order by StudentName";
const char* const kEveryone = "order by gradeId, classID, StudentName";

}  // namespace

TTicketStudentsRead ReadTicketStudents(const QSqlDatabase& db, TTicketSelection selection,
                                       const QString& value) {
    QString sql = QLatin1String(kColumns);
    QVariantList values;
    switch (selection) {
        case TTicketSelection::Room:
            sql += QLatin1String(kByRoom);
            // A null room is bound as the empty text it stands for.
            values << (value.isNull() ? QStringLiteral("") : value);
            break;
        case TTicketSelection::Class:
            sql += QLatin1String(kByClass);
            values << value << value;
            break;
        case TTicketSelection::Number:
            sql += QLatin1String(kByNumber);
            values << value;
            break;
        case TTicketSelection::All:
            sql += QLatin1String(kEveryone);
            break;
    }
    TTicketStudentsRead result;
    try {
        QSqlQuery query = ExecQuery(db, sql, values);
        while (query.next()) {
            result.students << TTicketStudent{query.value(0).toString(), query.value(1).toString(),
                                              query.value(2).toString(), query.value(3).toString(),
                                              query.value(4).toString()};
        }
        result.ok = true;
    } catch (const EDatabaseError& error) {
        result.error = QString::fromStdString(error.what());
    }
    return result;
}

}  // namespace tallisk
