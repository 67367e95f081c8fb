#include "roster/xlsx_number_format.h"

#include "roster/sheet_rows.h"

#include <QRegularExpression>

#include <cmath>

namespace tallisk {

QString BuiltInNumberFormat(int id) {
    switch (id) {
        case 1:
            return QStringLiteral("0");
        case 2:
            return QStringLiteral("0.00");
        case 49:
            return QStringLiteral("@");
        default:
            return QString();
    }
}

QString FormatXlsxNumber(const QString& raw, const QString& formatCode) {
    bool isNumber = false;
    const double value = raw.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value)) {
        return raw;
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
