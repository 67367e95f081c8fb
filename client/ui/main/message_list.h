// The operator's message list: lines of five fields joined by "~" (type,
// level, subject, time of day, text). Type "0" is information, type "1" an
// exception paper, which the exception poll replaces as a whole.
#pragma once

#include <QMutex>
#include <QStringList>

namespace tallisk::ui {

class TMessageList {
  public:
    // Appends type~level~subject~(time of day)~tips; returns the new count.
    int AddTips(const QString& subject, const QString& tips, const QString& type,
                const QString& level);
    // Drops every line of `type`; returns the new count.
    int RemoveType(const QString& type);
    QStringList Lines() const;
    int Count() const;

    // "消息【n】"
    static QString CountCaption(int count);

  private:
    mutable QMutex lock_;
    QStringList lines_;
};

// The process's message list.
TMessageList& Messages();

}  // namespace tallisk::ui
