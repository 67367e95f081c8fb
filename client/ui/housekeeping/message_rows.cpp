/*
 * Splits each message-list line at every "~" into level, subject, time and detail, one row per
 * line in list order; the first field is not used.
 */
#include "housekeeping/message_rows.h"

namespace tallisk::ui {

TMessageRow MessageRowOf(const QString& line) {
    const QStringList fields = line.split(u'~', Qt::KeepEmptyParts);
    // Fields past the end read as empty, so "a~b" gives level "b" with empty subject, time and
    // detail.
    const auto field = [&fields](qsizetype index) {
        return index < fields.size() ? fields[index] : QString();
    };
    TMessageRow row{field(1), field(2), field(3), QString()};
    for (qsizetype i = 4; i < fields.size(); ++i) {
        row.detail += fields[i] + u'\n';
    }
    return row;
}

QList<TMessageRow> MessageRowsOf(const QStringList& lines) {
    QList<TMessageRow> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        rows.append(MessageRowOf(line));
    }
    return rows;
}

bool IsImportant(const TMessageRow& row) {
    return row.level == QString::fromUtf8(kImportantLevel);
}

}  // namespace tallisk::ui
