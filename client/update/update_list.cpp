#include "update/update_list.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tallisk {

namespace {

// The staging folder of the downloads and the replace pass's journal, which
// no entry may overwrite.
constexpr QStringView kDownloadsSegment = u"DOWNLOADS";
constexpr QStringView kJournalSegment = u"UpdateRollback";

bool isSectionLine(const QString& line) {
    return line.startsWith(u'[') && line.endsWith(u']');
}

TUpdateListError entryError(int lineNumber, const QString& why) {
    return {QCoreApplication::translate("tallisk::ui::TfrmUpdate", "更新列表第%1行有误：%2")
                .arg(lineNumber)
                .arg(why)};
}

}  // namespace

QString CleanUpdatePath(const QString& listed) {
    QString text = listed;
    text.replace(u'\\', u'/');
    if (text.isEmpty() || text.startsWith(u'/') ||
        (text.size() >= 2 && text[1] == u':' && text[0].isLetter())) {
        return QString();
    }
    QStringList kept;
    for (const QString& segment : text.split(u'/')) {
        if (segment.isEmpty() || segment == QStringLiteral(".")) {
            continue;
        }
        if (segment == QStringLiteral("..")) {
            return QString();
        }
        for (const QChar ch : segment) {
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) {
                return QString();
            }
        }
        kept << segment;
    }
    return kept.join(u'/');
}

std::variant<QList<TUpdateEntry>, TUpdateListError> ParseUpdateList(const QByteArray& text) {
    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    static const QRegularExpression hex64(QStringLiteral("^[0-9A-Fa-f]{64}$"));

    QList<TUpdateEntry> entries;
    QSet<QString> seen;
    bool inFileList = false;
    int lineNumber = 0;
    for (const QByteArray& rawLine : body.split('\n')) {
        ++lineNumber;
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        if (isSectionLine(line)) {
            inFileList = line.mid(1, line.size() - 2)
                             .trimmed()
                             .compare(QStringLiteral("FILELIST"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inFileList) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            return entryError(lineNumber,
                              QCoreApplication::translate("tallisk::ui::TfrmUpdate", "缺少“=”"));
        }
        const QStringList fields = line.mid(equals + 1).trimmed().split(blanks, Qt::SkipEmptyParts);
        if (fields.size() != 4) {
            return entryError(lineNumber,
                              QCoreApplication::translate("tallisk::ui::TfrmUpdate",
                                                          "应为“路径 大小 强制标志 SHA-256”四项"));
        }
        TUpdateEntry entry;
        entry.path = CleanUpdatePath(fields[0]);
        if (entry.path.isEmpty()) {
            return entryError(lineNumber, QCoreApplication::translate("tallisk::ui::TfrmUpdate",
                                                                      "路径不在安装文件夹内：") +
                                              fields[0]);
        }
        const QString top = entry.path.section(u'/', 0, 0);
        if (top.compare(kDownloadsSegment, Qt::CaseInsensitive) == 0 ||
            top.compare(kJournalSegment, Qt::CaseInsensitive) == 0) {
            return entryError(lineNumber, QCoreApplication::translate("tallisk::ui::TfrmUpdate",
                                                                      "路径在更新工作文件夹内：") +
                                              fields[0]);
        }
        bool sizeOk = false;
        entry.size = fields[1].toLongLong(&sizeOk);
        if (!sizeOk || entry.size < 0 || fields[1].startsWith(u'+')) {
            return entryError(lineNumber, QCoreApplication::translate("tallisk::ui::TfrmUpdate",
                                                                      "文件大小无效：") +
                                              fields[1]);
        }
        entry.forced = fields[2] == QStringLiteral("1");
        if (!hex64.match(fields[3]).hasMatch()) {
            return entryError(lineNumber, QCoreApplication::translate("tallisk::ui::TfrmUpdate",
                                                                      "SHA-256无效：") +
                                              fields[3]);
        }
        entry.sha256 = QByteArray::fromHex(fields[3].toLatin1());
        if (seen.contains(entry.path)) {
            return entryError(
                lineNumber,
                QCoreApplication::translate("tallisk::ui::TfrmUpdate", "路径重复：") + entry.path);
        }
        seen.insert(entry.path);
        entries << entry;
    }
    return entries;
}

}  // namespace tallisk
