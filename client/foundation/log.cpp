#include "foundation/log.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace tallisk {

namespace {

QMutex logLock;
QStringList logBuffer;
qsizetype droppedLines = 0;  // left out of the buffer since the last flush

// Trims white space and control characters (everything up to the blank).
QString trimControl(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ') {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= u' ') {
        --last;
    }
    return text.mid(first, last - first);
}

// The first `length` characters, one fewer when that would split a
// surrogate pair.
QString leftWhole(const QString& text, qsizetype length) {
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate()) {
        --length;
    }
    return text.left(length);
}

}  // namespace

QString ShownValue(const QString& value) {
    if (value.size() <= kMaxShownValueChars) {
        return value;
    }
    return leftWhole(value, kMaxShownValueChars) + QStringLiteral("…");
}

QString LogFolder() {
    return LoginInfo.SysPath + QStringLiteral("ZELK_Log/");
}

QString FormatLogLine(const QDateTime& time, const QString& source, const QString& message,
                      int level) {
    QString levelText;
    if (level == LogInfo) {
        levelText = QStringLiteral("Info");
    } else if (level == LogError) {
        levelText = QStringLiteral("Error");
    }
    return u'[' + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("] [") +
           source.trimmed() + QStringLiteral("][") + levelText + u']' + message;
}

void WriteLog(const QString& source, const QString& message, int level) {
    try {
        QString shown = message;
        if (shown.size() > kMaxLogMessageChars) {
            shown = leftWhole(message, kMaxLogMessageChars);
            shown += QStringLiteral("… (%1 more characters left out)")
                         .arg(message.size() - shown.size());
        }
        const QString line = FormatLogLine(QDateTime::currentDateTime(), source, shown, level);
        QMutexLocker lock(&logLock);
        if (logBuffer.size() >= kMaxPendingLogLines) {
            // A tenth at once, so that a log that cannot be written costs
            // no copying of the whole buffer per line.
            const qsizetype drop = kMaxPendingLogLines / 10;
            logBuffer.remove(0, drop);
            droppedLines += drop;
        }
        logBuffer.append(line);
    } catch (...) {
        // Logging must never disturb the caller.
    }
}

void FlushLog() {
    FlushLogOn(QDate::currentDate());
}

void FlushLogOn(const QDate& day) {
    QMutexLocker lock(&logLock);
    if (logBuffer.isEmpty()) {
        return;
    }
    const QString fileName =
        LogFolder() + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    QString block = trimControl(logBuffer.join(QStringLiteral("\r\n")));
    if (droppedLines > 0) {
        block = FormatLogLine(QDateTime::currentDateTime(), QStringLiteral("FlushLog"),
                              QStringLiteral("%1 earlier lines left out: the log could not be "
                                             "written")
                                  .arg(droppedLines),
                              LogError) +
                QStringLiteral("\r\n") + block;
    }
    AppendTextLine(fileName, block, true);  // raises with the lines kept
    logBuffer.clear();
    droppedLines = 0;
}

void AppendTextLine(const QString& fileName, const QString& line, bool createFolder) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir(folder).exists()) {
        if (!createFolder) {
            throw EInOutError(QStringLiteral("文件夹不存在:") + folder);
        }
        try {
            ForceFolder(folder);
        } catch (const EInOutError&) {
            return;
        }
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw EInOutError(file.errorString() + u':' + fileName);
    }
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw EInOutError(file.errorString() + u':' + fileName);
    }
}

void DeleteExpiredLogFiles(const QDate& today) {
    QStringList files;
    FindFiles(LogFolder(), QStringLiteral("*.log"), files);
    for (const QString& file : files) {
        const QDate date =
            QDate::fromString(QFileInfo(file).completeBaseName(), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid() && date.daysTo(today) > 60) {
            RunHiddenDelete(file, true);
        }
    }
}

QStringList PendingLogLines() {
    QMutexLocker lock(&logLock);
    return logBuffer;
}

void DiscardPendingLog() {
    QMutexLocker lock(&logLock);
    logBuffer.clear();
    droppedLines = 0;
}

}  // namespace tallisk
