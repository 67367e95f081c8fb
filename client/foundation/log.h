// The client's buffered log: lines are collected in memory by any thread and
// written in blocks to one file per day under ZELK_Log/.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tallisk {

enum LogLevel : int { LogInfo = 0, LogError = 1 };

// "[yyyy-mm-dd hh:nn:ss] [source][Info]message"; any level other than 0 or 1
// gives an empty level text.
QString FormatLogLine(const QDateTime& time, const QString& source, const QString& message,
                      int level);

// The longest message a log line keeps; the rest is left out with a note of
// how much. Messages quote settings, addresses and a peer's texts, any of
// which may be megabytes long.
inline constexpr qsizetype kMaxLogMessageChars = 4000;

// The most lines the buffer keeps while its file cannot be written (a full
// disk): the oldest go first, and the next flush says how many went.
inline constexpr qsizetype kMaxPendingLogLines = 20000;

// Appends a line stamped with the current local time to the buffer, the
// message cut to kMaxLogMessageChars. Never raises.
void WriteLog(const QString& source, const QString& message, int level);

// The longest value a message quotes whole.
inline constexpr qsizetype kMaxShownValueChars = 200;

// A value as a message quotes it (a setting, an address, a peer's text):
// longer than kMaxShownValueChars, its beginning followed by "…".
QString ShownValue(const QString& value);

// Writes the buffer to today's file, SysPath + "ZELK_Log/yyyy-mm-dd.log".
// An empty buffer creates nothing. Raises EInOutError when the file cannot
// be written; the lines then stay buffered for a later flush.
void FlushLog();
// As FlushLog, into the file of the given day.
void FlushLogOn(const QDate& day);

// Appends `line` and CR LF to the file. A missing folder raises
// EInOutError("文件夹不存在:" + folder) unless `createFolder` is set; then
// it is created, and when that fails nothing is written and no error raised.
void AppendTextLine(const QString& fileName, const QString& line, bool createFolder);

// Deletes the log files (sub-folders included) whose name is a date more than
// 60 days before `today`; names that are not dates are kept.
void DeleteExpiredLogFiles(const QDate& today);

// The folder of the daily files: SysPath + "ZELK_Log/".
QString LogFolder();

// A copy of the lines waiting for the next flush.
QStringList PendingLogLines();
// Drops the waiting lines without writing them.
void DiscardPendingLog();

}  // namespace tallisk
