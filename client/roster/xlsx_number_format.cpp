#include "roster/xlsx_number_format.h"

#include "roster/sheet_rows.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace tallisk {

namespace {

// Which parts of a date a format code shows: quoted text, escaped characters
// and bracketed colours or locales are not format characters; "[h]" is.
struct TDateParts {
    bool date = false;
    bool time = false;
};

TDateParts DatePartsOf(const QString& formatCode) {
    TDateParts parts;
    const QString code = formatCode.section(u';', 0, 0).toLower();
    if (code.contains(QLatin1String("general"))) {
        return parts;
    }
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") ||
                inside == QLatin1String("m") || inside == QLatin1String("mm") ||
                inside == QLatin1String("s") || inside == QLatin1String("ss")) {
                parts.time = true;
            }
            i = end < 0 ? code.size() : end;
        } else if (c == u'y' || c == u'd') {
            parts.date = true;
        } else if (c == u'h' || c == u's') {
            parts.time = true;
        } else if (c == u'm') {
            // "m" is a month unless it follows an hour or comes before
            // seconds ("h:mm", "mm:ss"); "am/pm" follows an hour too.
            qsizetype next = i;
            while (next < code.size() && (code[next] == u'm' || !code[next].isLetter())) {
                ++next;
            }
            const bool beforeSeconds = next < code.size() && code[next] == u's';
            if (!parts.time && !beforeSeconds) {
                parts.date = true;
            }
            while (i + 1 < code.size() && code[i + 1] == u'm') {
                ++i;
            }
        }
    }
    return parts;
}

QString DateText(double serial, const TDateParts& parts, bool date1904) {
    // Serial days from the workbook's epoch; the 1900 system counts a
    // 29 February 1900 that never was (serial 60).
    qint64 days = static_cast<qint64>(std::floor(serial));
    qint64 seconds = std::llround((serial - std::floor(serial)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        date = QDate(1899, 12, days >= 61 ? 30 : 31).addDays(days);
    }
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    const QString timeText = time.toString(QStringLiteral("HH:mm:ss"));
    if (parts.date && parts.time) {
        return dateText + u' ' + timeText;
    }
    return parts.date ? dateText : timeText;
}

}  // namespace

QString BuiltInNumberFormat(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58)) {
        return QStringLiteral("yyyy-mm-dd");
    }
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) {
        return QStringLiteral("hh:mm:ss");
    }
    switch (id) {
        case 1:
            return QStringLiteral("0");
        case 2:
            return QStringLiteral("0.00");
        case 22:
            return QStringLiteral("yyyy-mm-dd hh:mm:ss");
        case 49:
            return QStringLiteral("@");
        default:
            return QString();
    }
}

QString FormatXlsxNumber(const QString& raw, const QString& formatCode, bool date1904) {
    bool isNumber = false;
    const double value = raw.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value)) {
        return raw;
    }
    const TDateParts parts = DatePartsOf(formatCode);
    // Serials beyond 9999-12-31 are not dates; spreadsheets show ####.
    if ((parts.date || parts.time) && value >= 0 && value < 2958466) {
        return DateText(value, parts, date1904);
    }
    // "#" digits are optional and "0" digits always shown; a section list
    // ("0;-0") takes its first section for every number.
    static const QRegularExpression kDigits(QStringLiteral("^#*(0+)(?:\\.(0+))?$"));
    const QRegularExpressionMatch digits = kDigits.match(formatCode.section(u';', 0, 0));
    if (!digits.hasMatch()) {
        return GeneralNumberText(value);
    }
    const qsizetype width = digits.capturedLength(1);
    const int decimals = static_cast<int>(digits.capturedLength(2));
    QString text = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype integerDigits = decimals > 0 ? text.indexOf(u'.') : text.size();
    if (integerDigits < width) {
        text.prepend(QString(width - integerDigits, u'0'));
    }
    // A value that rounds to zero shows without a sign.
    const bool negative = value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? u'-' + text : text;
}

}  // namespace tallisk
