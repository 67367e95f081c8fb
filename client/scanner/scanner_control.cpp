#include "scanner/scanner_control.h"

#include "scanner/dropout_colour.h"

namespace tallisk {

namespace {

QList<TScannerOption> DropoutOptions(const TScannerControl& scanner) {
    QList<TScannerOption> found;
    for (const TScannerOption& option : scanner.Options()) {
        if (IsDropoutOption(option)) {
            found.append(option);
        }
    }
    return found;
}

}  // namespace

bool TScannerControl::HasDropout() const {
    return !DropoutOptions(*this).isEmpty();
}

QStringList TScannerControl::DropoutChoices() const {
    const QList<TScannerOption> options = DropoutOptions(*this);
    return options.isEmpty() ? QStringList() : options.front().choices;
}

QString TScannerControl::Dropout() const {
    const QList<TScannerOption> options = DropoutOptions(*this);
    return options.isEmpty() ? QString() : options.front().value.toString();
}

bool TScannerControl::SetDropout(const QString& value, QString* error) {
    bool set = false;
    for (const TScannerOption& option : DropoutOptions(*this)) {
        if (!option.active || !option.settable || !option.choices.contains(value)) {
            continue;
        }
        if (option.value.toString() != value && !SetOption(option.name, value, error)) {
            return false;
        }
        set = true;
    }
    if (!set && error) {
        *error = QStringLiteral("扫描仪当前不能设置滤除颜色 %1").arg(value);
    }
    return set;
}

}  // namespace tallisk
