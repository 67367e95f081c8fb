/*
 * Keeps the process's message list as "~"-joined lines behind one mutex: AddTips stamps and
 * appends a line, RemoveType drops lines by their first field, and Lines returns the list by
 * value, so callers read it after the lock is released.
 */
#include "main/message_list.h"

#include <QCoreApplication>

#include <QTime>

namespace tallisk::ui {

int TMessageList::AddTips(const QString& subject, const QString& tips, const QString& type,
                          const QString& level) {
    // The time of day without the zone the long locale format adds.
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Type goes first, so RemoveType finds it as the text before the first "~".
    const QString line = QStringList{type, level, subject, time, tips}.join(u'~');
    QMutexLocker locker(&lock_);
    lines_.append(line);
    return int(lines_.size());
}

int TMessageList::RemoveType(const QString& type) {
    QMutexLocker locker(&lock_);
    lines_.removeIf([&](const QString& line) { return line.section(u'~', 0, 0) == type; });
    return int(lines_.size());
}

QStringList TMessageList::Lines() const {
    QMutexLocker locker(&lock_);
    return lines_;
}

int TMessageList::Count() const {
    QMutexLocker locker(&lock_);
    return int(lines_.size());
}

QString TMessageList::CountCaption(int count) {
    return QCoreApplication::translate("tallisk::ui::TfrmMain", "消息【%1】").arg(count);
}

TMessageList& Messages() {
    static TMessageList list;
    return list;
}

}  // namespace tallisk::ui
