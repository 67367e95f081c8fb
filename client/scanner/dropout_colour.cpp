#include "scanner/dropout_colour.h"

#include <QRegularExpression>

namespace tallisk {

namespace {

bool SpeaksOfDropout(const QString& text) {
    QString plain = text.toLower();
    plain.remove(QRegularExpression(QStringLiteral("[\\s_.-]")));
    return plain.contains(QLatin1String("dropout"));
}

}  // namespace

TDropoutValue ClassifyDropoutValue(const QString& value) {
    const QString word = value.trimmed().toLower();
    if (word.contains(QLatin1String("enhance"))) {
        return TDropoutValue::Other;  // makes the colour stronger, drops nothing
    }
    for (const char* off : {"none", "off", "normal", "no"}) {
        if (word == QLatin1String(off)) {
            return TDropoutValue::Off;
        }
    }
    if (word == QLatin1String("default")) {
        return TDropoutValue::DeviceDefault;
    }
    static const QRegularExpression colourWord(QStringLiteral("\\b(red|green|blue|white)\\b"));
    TDropoutValue found = TDropoutValue::Other;
    int colours = 0;
    for (const QRegularExpressionMatch& match : colourWord.globalMatch(word)) {
        const QString colour = match.captured(1);
        found = colour == QLatin1String("red")     ? TDropoutValue::Red
                : colour == QLatin1String("green") ? TDropoutValue::Green
                : colour == QLatin1String("blue")  ? TDropoutValue::Blue
                                                   : TDropoutValue::White;
        ++colours;
    }
    // "Red+Green" and the like drop more than one colour: the device's own.
    return colours == 1 ? found : TDropoutValue::Other;
}

bool IsDropoutOption(const TScannerOption& option) {
    if (option.kind != TScannerOption::String || option.choices.isEmpty()) {
        return false;
    }
    if (!SpeaksOfDropout(option.name) && !SpeaksOfDropout(option.title) &&
        !SpeaksOfDropout(option.description)) {
        return false;
    }
    for (const QString& choice : option.choices) {
        const TDropoutValue value = ClassifyDropoutValue(choice);
        if (value == TDropoutValue::Red || value == TDropoutValue::Green ||
            value == TDropoutValue::Blue) {
            return true;
        }
    }
    return false;
}

QString DropoutValueFor(const QStringList& choices, TPrintColour print) {
    QList<TDropoutValue> wanted;
    if (print == TPrintColour::Red) {
        wanted = {TDropoutValue::Red};
    } else if (print == TPrintColour::BlueGreen) {
        wanted = {TDropoutValue::Green, TDropoutValue::Blue};
    }
    for (TDropoutValue colour : wanted) {
        for (const QString& choice : choices) {
            if (ClassifyDropoutValue(choice) == colour) {
                return choice;
            }
        }
    }
    return QString();
}

}  // namespace tallisk
