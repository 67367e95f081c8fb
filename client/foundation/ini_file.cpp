#include "foundation/ini_file.h"

#include "foundation/log.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace tallisk {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquoted(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {
    QFile file(fileName_);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        hasBom_ = true;
        bytes.remove(0, 3);
    }
    if (!bytes.contains("\r\n") && bytes.contains('\n')) {
        lineEnd_ = QStringLiteral("\n");
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        problems_.append(QStringLiteral("bytes that are not UTF-8 (shown as U+FFFD)"));
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = text.split(u'\n');
    // A final line end leaves one empty item that is not a line of its own.
    if (!lines_.isEmpty() && lines_.back().isEmpty()) {
        lines_.removeLast();
    }
    for (int i = 0; i < lines_.size(); ++i) {
        const QString& line = lines_[i];
        const QString trimmed = line.trimmed();
        const bool control = std::any_of(line.cbegin(), line.cend(),
                                         [](QChar c) { return c.unicode() < u' ' && c != u'\t'; });
        if (control) {
            problems_.append(QStringLiteral("line %1: control characters: %2")
                                 .arg(i + 1)
                                 .arg(ShownValue(trimmed)));
        } else if (!trimmed.isEmpty() && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#') &&
                   !sectionName(line) && !keyLine(line)) {
            problems_.append(QStringLiteral("line %1: neither a section, a key nor a comment: %2")
                                 .arg(i + 1)
                                 .arg(ShownValue(trimmed)));
        }
    }
}

std::optional<QString> TIniFile::sectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0) {
        return std::nullopt;
    }
    return trimmed.mid(1, close - 1).trimmed();
}

std::optional<TIniFile::KeyLine> TIniFile::keyLine(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals <= 0) {
        return std::nullopt;
    }
    return KeyLine{trimmed.left(equals).trimmed(), unquoted(trimmed.mid(equals + 1).trimmed())};
}

int TIniFile::sectionStart(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i]);
        if (name && sameName(*name, section)) {
            return i + 1;
        }
    }
    return -1;
}

int TIniFile::sectionEnd(int start) const {
    int i = start;
    while (i < lines_.size() && !sectionName(lines_[i])) {
        ++i;
    }
    return i;
}

std::optional<QString> TIniFile::value(const QString& section, const QString& key) const {
    const int start = sectionStart(section);
    if (start < 0) {
        return std::nullopt;
    }
    const int end = sectionEnd(start);
    for (int i = start; i < end; ++i) {
        const auto line = keyLine(lines_[i]);
        if (line && sameName(line->key, key)) {
            return line->value;
        }
    }
    return std::nullopt;
}

QStringList TIniFile::sectionValues(const QString& section) const {
    QStringList result;
    const int start = sectionStart(section);
    if (start < 0) {
        return result;
    }
    const int end = sectionEnd(start);
    for (int i = start; i < end; ++i) {
        if (const auto line = keyLine(lines_[i])) {
            result.append(line->key + u'=' + line->value);
        }
    }
    return result;
}

void TIniFile::setValue(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would start new lines of the file (a forged key
    // or section), so breaks are written as blanks.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');

    const int start = sectionStart(section);
    if (start < 0) {
        if (!lines_.isEmpty() && !lines_.back().trimmed().isEmpty()) {
            lines_.append(QString());
        }
        lines_.append(u'[' + section + u']');
        lines_.append(key + u'=' + flat);
        return;
    }
    const int end = sectionEnd(start);
    int lastKeyLine = start - 1;
    for (int i = start; i < end; ++i) {
        const auto line = keyLine(lines_[i]);
        if (!line) {
            if (!lines_[i].trimmed().isEmpty()) {
                lastKeyLine = i;
            }
            continue;
        }
        if (sameName(line->key, key)) {
            lines_[i] = line->key + u'=' + flat;
            return;
        }
        lastKeyLine = i;
    }
    lines_.insert(lastKeyLine + 1, key + u'=' + flat);
}

bool TIniFile::save() {
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = file.errorString();
        return false;
    }
    QByteArray bytes;
    if (hasBom_) {
        bytes.append("\xEF\xBB\xBF");
    }
    const QByteArray end = lineEnd_.toUtf8();
    for (const QString& line : lines_) {
        bytes.append(line.toUtf8());
        bytes.append(end);
    }
    file.write(bytes);
    if (!file.commit()) {
        error_ = file.errorString();
        return false;
    }
    return true;
}

}  // namespace tallisk
