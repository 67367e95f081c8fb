/*
 * Restores leading zeros to admission numbers that a workbook stored as numbers, and describes
 * what was done. PadAdmissionNumbers makes two passes. The first gathers the widths of all-digit
 * numbers, overall and among those stored as text, along with the widest. The second pads the
 * shorter number-stored ones, or only counts them when the text-stored widths disagree.
 * AdmissionPaddingNote turns the resulting counts into a sentence.
 */
#include "roster/admission_numbers.h"

#include <QSet>

#include <algorithm>

namespace tallisk {

namespace {

// Only ASCII digits count, so an empty text, a sign or a space keeps a number out of both passes.
bool AllDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString WidthList(const QList<int>& widths) {
    QStringList texts;
    for (const int width : widths) {
        texts << QString::number(width);
    }
    return texts.join(QStringLiteral(", "));
}

}  // namespace

TAdmissionPadding PadAdmissionNumbers(QStringList* numbers, const QList<bool>& storedAsNumber) {
    TAdmissionPadding padding;
    QSet<int> widths;
    QSet<int> textWidths;
    int widest = 0;
    for (qsizetype i = 0; i < numbers->size(); ++i) {
        const QString& number = (*numbers)[i];
        if (!AllDigits(number)) {
            continue;
        }
        const int width = static_cast<int>(number.size());
        widths.insert(width);
        widest = std::max(widest, width);
        // value(i) gives false past the end of storedAsNumber, so unmatched entries count as
        // stored as text.
        if (!storedAsNumber.value(i)) {
            textWidths.insert(width);
        }
    }
    padding.widths = QList<int>(widths.begin(), widths.end());
    std::sort(padding.widths.begin(), padding.widths.end());

    // A number typed as text keeps its zeros: one of another width says the
    // file's numbers really differ in width.
    const bool safe =
        textWidths.isEmpty() || (textWidths.size() == 1 && textWidths.contains(widest));
    // Example: text widths {8} and widest 8 pad the number-stored "4301156" to "04301156". Text
    // widths {7,8} leave it and count it in leftShort. With no text-stored numbers, padding goes
    // to the widest number-stored width.
    for (qsizetype i = 0; i < numbers->size(); ++i) {
        QString& number = (*numbers)[i];
        // Text-stored numbers, non-digit numbers and numbers already at the widest width are never
        // touched.
        if (!storedAsNumber.value(i) || !AllDigits(number) || number.size() >= widest) {
            continue;
        }
        if (safe) {
            number.prepend(QString(widest - number.size(), u'0'));
            ++padding.padded;
            padding.width = widest;
        } else {
            ++padding.leftShort;
        }
    }
    return padding;
}

QString AdmissionPaddingNote(const TAdmissionPadding& padding) {
    // `safe` is one value for the whole loop, so padded and leftShort are never both non-zero.
    if (padding.NeedsChecking()) {
        return QStringLiteral(
                   "%1 admission numbers stored as numbers are shorter than others and may have "
                   "lost their leading zeros; the file's admission numbers have different widths "
                   "(%2 digits), so they were kept as they are: check them")
            .arg(padding.leftShort)
            .arg(WidthList(padding.widths));
    }
    if (padding.Changed()) {
        return QStringLiteral(
                   "%1 admission numbers stored as numbers got their leading zeros back "
                   "(padded to %2 digits like the others)")
            .arg(padding.padded)
            .arg(padding.width);
    }
    return QString();
}

}  // namespace tallisk
