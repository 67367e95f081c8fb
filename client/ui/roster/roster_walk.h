// The roster window's rules that need no screen: the forward search, the
// grouping order and the print buttons' captions.
#pragma once

#include "roster/roster_store.h"

#include <QList>
#include <QString>

namespace tallisk::ui {

enum class TRosterGrouping { None, ByRoom, ByClass };

// The group a row belongs to ("" when not grouped).
QString RosterGroupOf(const TRosterRow& row, TRosterGrouping grouping);

// The rows' display order. Not grouped and by class: grade, class, then
// admission number; by room: room, seat, then admission number. Names sort
// as a Chinese reader orders them, numbers in them by value ("2班" before
// "10班", "高二" before "高三"); an empty group, seat or number comes last.
QList<int> RosterDisplayOrder(const QList<TRosterRow>& rows, TRosterGrouping grouping);

// From display position `from` on, the first row whose admission number or
// name starts with `key` (ignoring case); -1 when none.
int FindRosterRow(const QList<TRosterRow>& rows, const QList<int>& order, int from,
                  const QString& key);

// "打印准考证【%s】" with the row's room, class or number, or the choice's
// name when the row has none (or there is no row).
QString RoomTicketCaption(const TRosterRow* row);
QString ClassTicketCaption(const TRosterRow* row);
QString SingleTicketCaption(const TRosterRow* row);

}  // namespace tallisk::ui
