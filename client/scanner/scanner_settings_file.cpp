#include "scanner/scanner_settings_file.h"

#include "foundation/log.h"

#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace tallisk {

namespace {

const QString kSection = QStringLiteral("Options");

QString ValueText(const TScannerOption& option) {
    if (option.kind == TScannerOption::Bool) {
        return option.value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return option.value.toString();
}

bool HoldsValue(const TScannerOption& option) {
    return option.kind != TScannerOption::Group && option.kind != TScannerOption::Button &&
           option.value.isValid();
}

}  // namespace

bool SaveScannerSettings(const TScannerControl& scanner, const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    settings.remove(kSection);
    settings.beginGroup(kSection);
    for (const TScannerOption& option : scanner.Options()) {
        if (HoldsValue(option) && option.active && option.settable) {
            settings.setValue(option.name, ValueText(option));
        }
    }
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool LoadScannerSettings(TScannerControl& scanner, const QString& file) {
    if (!QFileInfo(file).isFile()) {
        return false;
    }
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        return false;
    }
    QHash<QString, QString> pending;
    settings.beginGroup(kSection);
    for (const QString& key : settings.childKeys()) {
        pending.insert(key, settings.value(key).toString());
    }
    settings.endGroup();

    QStringList refusals;
    for (bool again = true; again;) {
        // The options are read again after every change: setting one may
        // switch others on or off.
        again = false;
        for (const TScannerOption& option : scanner.Options()) {
            const auto wanted = pending.constFind(option.name);
            if (wanted == pending.cend() || !HoldsValue(option) || !option.active ||
                !option.settable) {
                continue;
            }
            const QString value = *wanted;
            pending.erase(wanted);
            if (ValueText(option) == value) {
                continue;
            }
            QString error;
            if (!scanner.SetOption(option.name, value, &error)) {
                refusals.append(error);
                continue;
            }
            again = true;
            break;
        }
    }
    for (const QString& name : pending.keys()) {
        refusals.append(QStringLiteral("扫描仪设置项“%1”现在不可用").arg(name));
    }
    for (const QString& refusal : refusals) {
        WriteLog(QStringLiteral("TScanner.LoadSettings"), file + QStringLiteral(": ") + refusal,
                 LogError);
    }
    return refusals.isEmpty();
}

}  // namespace tallisk
