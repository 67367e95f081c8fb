#include "roster/csv_reader.h"

#include <QFile>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>

namespace tallisk {

namespace {

// GB18030 covers every GBK and GB2312 text as well; glibc's iconv knows it
// whether or not Qt was built with ICU.
bool DecodeGb18030(const QByteArray& bytes, QString* text) {
    iconv_t converter = iconv_open("UTF-8", "GB18030");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // Every GB18030 character takes at most 4 bytes in UTF-8 and at least 1 here.
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outAt = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t converted = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0) {
        return false;
    }
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    *text = QString::fromUtf8(out);
    return true;
}

}  // namespace

bool DecodeCsvText(const QByteArray& bytes, QString* text) {
    // The default decoder drops a leading byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *text = decoded;
        return true;
    }
    return DecodeGb18030(bytes, text);
}

bool SplitCsvRows(const QString& text, QList<TSheetRow>* rows, QString* error) {
    rows->clear();
    QStringList cells;
    QString cell;
    bool quoted = false;      // inside a quoted field
    bool rowStarted = false;  // the current line holds anything at all
    int line = 1;             // the line the current row started on, for the error
    int currentLine = 1;
    const auto endCell = [&] {
        cells.append(cell.trimmed());
        cell.clear();
    };
    const auto endRow = [&] {
        endCell();
        rows->append(TSheetRow{static_cast<int>(rows->size()) + 1, cells, {}});
        cells.clear();
        rowStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') {
                    ++currentLine;
                }
                cell += c;
            }
            continue;
        }
        if (!rowStarted) {
            line = currentLine;
        }
        if (c == u'"' && cell.trimmed().isEmpty()) {
            // A quote opens a field only at its start (spaces before it are
            // dropped like every cell's); elsewhere it is an ordinary character.
            cell.clear();
            quoted = true;
            rowStarted = true;
        } else if (c == u',') {
            endCell();
            rowStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            ++currentLine;
            endRow();
        } else {
            cell += c;
            rowStarted = true;
        }
    }
    if (quoted) {
        *error = QStringLiteral("a quoted field opened on line %1 is never closed (damaged file)")
                     .arg(line);
        return false;
    }
    if (rowStarted || !cell.isEmpty()) {
        endRow();
    }
    return true;
}

TSheetRead ReadCsvSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return SheetFailure(file.exists()
                                ? QStringLiteral("the file cannot be opened: ") + file.errorString()
                                : QStringLiteral("the file does not exist"));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return SheetFailure(QStringLiteral("the file cannot be read: ") + file.errorString());
    }
    if (bytes.contains('\0')) {
        return SheetFailure(
            QStringLiteral("not a text file (binary or UTF-16 content); save it as CSV"));
    }
    QString text;
    if (!DecodeCsvText(bytes, &text)) {
        return SheetFailure(QStringLiteral("neither UTF-8 nor GB18030 text"));
    }
    TSheetRead read;
    if (!SplitCsvRows(text, &read.rows, &read.error)) {
        return read;
    }
    read.ok = true;
    return read;
}

}  // namespace tallisk
