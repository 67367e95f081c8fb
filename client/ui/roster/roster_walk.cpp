#include "roster/roster_walk.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace tallisk::ui {

QString RosterGroupOf(const TRosterRow& row, TRosterGrouping grouping) {
    switch (grouping) {
        case TRosterGrouping::ByRoom:
            return row.student.room.trimmed();
        case TRosterGrouping::ByClass:
            return row.student.className.trimmed();
        case TRosterGrouping::None:
            break;
    }
    return {};
}

QList<int> RosterDisplayOrder(const QList<TRosterRow>& rows, TRosterGrouping grouping) {
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (grouping == TRosterGrouping::None) {
        return order;
    }
    QCollator collator;
    collator.setNumericMode(true);  // "第2考场" before "第10考场"
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString left = RosterGroupOf(rows[a], grouping);
        const QString right = RosterGroupOf(rows[b], grouping);
        if (left.isEmpty() != right.isEmpty()) {
            return right.isEmpty();
        }
        return collator.compare(left, right) < 0;
    });
    return order;
}

int FindRosterRow(const QList<TRosterRow>& rows, const QList<int>& order, int from,
                  const QString& key) {
    const QString wanted = key.trimmed();
    for (int position = std::max(0, from); position < order.size(); ++position) {
        const TRosterStudent& student = rows[order[position]].student;
        if (student.number.startsWith(wanted, Qt::CaseInsensitive) ||
            student.name.startsWith(wanted, Qt::CaseInsensitive)) {
            return position;
        }
    }
    return -1;
}

namespace {

constexpr const char* kContext = "tallisk::ui::TfrmStudentList";

QString Caption(const QString& value, const char* fallback) {
    const QString text = value.trimmed();
    return QCoreApplication::translate("tallisk::ui::TfrmStudentList", "打印准考证【%1】")
        .arg(text.isEmpty() ? QCoreApplication::translate(kContext, fallback) : text);
}

}  // namespace

QString RoomTicketCaption(const TRosterRow* row) {
    return Caption(row ? row->student.room : QString(),
                   QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按考场"));
}

QString ClassTicketCaption(const TRosterRow* row) {
    return Caption(row ? row->student.className : QString(),
                   QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按班级"));
}

QString SingleTicketCaption(const TRosterRow* row) {
    return Caption(row ? row->student.number : QString(),
                   QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按单张"));
}

}  // namespace tallisk::ui
