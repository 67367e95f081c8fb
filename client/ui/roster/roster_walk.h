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

// The rows' display order: by group (groups in order of first appearance
// sorted by name, empty last), the rows' own order within a group.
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
