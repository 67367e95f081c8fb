// One row of the message window from one line of the message list, without
// the window: the line is cut at "~" only, so blanks, quotes and commas stay
// inside their field and an empty field between two "~" stays empty.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tallisk::ui {

struct TMessageRow {
    QString level;    // second field
    QString subject;  // third field
    QString time;     // fourth field
    QString detail;   // fifth and every later field, each followed by a line break
};

// The level that draws a row in red.
inline constexpr const char* kImportantLevel =
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmMessages", "重要");

TMessageRow MessageRowOf(const QString& line);
QList<TMessageRow> MessageRowsOf(const QStringList& lines);
bool IsImportant(const TMessageRow& row);

}  // namespace tallisk::ui
