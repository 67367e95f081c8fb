#include "fake_scanner.h"

#include "scanner/settings_correction.h"

namespace tallisk::testing {

TScannerOption ChoiceOption(const QString& name, const QString& title, const QStringList& choices,
                            const QString& value, const QString& group) {
    TScannerOption option;
    option.name = name;
    option.title = title;
    option.group = group;
    option.choices = choices;
    option.value = value;
    return option;
}

QVariant TFakeScanner::Value(const QString& name) const {
    for (const TScannerOption& option : options_) {
        if (option.name == name) {
            return option.value;
        }
    }
    return QVariant();
}

QList<TScannerOption> TFakeScanner::Options() const {
    QList<TScannerOption> options = options_;
    const QString mode = Value(QStringLiteral("mode")).toString();
    for (TScannerOption& option : options) {
        if (activeInModes.contains(option.name)) {
            option.active = activeInModes[option.name].contains(mode);
        }
    }
    return options;
}

bool TFakeScanner::SetOption(const QString& name, const QVariant& value, QString* error) {
    calls.append(name + u'=' + value.toString());
    for (const TScannerOption& option : Options()) {
        if (option.name != name || option.kind == TScannerOption::Group) {
            continue;
        }
        if (!option.active || !option.settable ||
            (!option.choices.isEmpty() && !option.choices.contains(value.toString()))) {
            break;
        }
        for (TScannerOption& stored : options_) {
            if (stored.name == name) {
                stored.value = value;
            }
        }
        return true;
    }
    if (error) {
        *error = QStringLiteral("扫描仪不接受设置项“%1”的值 %2").arg(name, value.toString());
    }
    return false;
}

void TFakeScanner::CorrectSettings(TPrintColour print) {
    CorrectScannerSettings(*this, print);
}

}  // namespace tallisk::testing
