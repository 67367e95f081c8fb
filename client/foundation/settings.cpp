#include "foundation/settings.h"

#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "foundation/log.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace tallisk {

namespace {

// Cache names compare without regard to case, so the hash is keyed by the
// case-folded name. The lock is held only for the lookup or the store, never
// while the file is read or written.
QMutex settingsCacheLock;
QHash<QString, QString> settingsCache;

QString cacheName(const QString& section, const QString& key) {
    return (section + u'_' + key).toCaseFolded();
}

std::optional<QString> cachedValue(const QString& name) {
    QMutexLocker lock(&settingsCacheLock);
    const auto it = settingsCache.constFind(name);
    if (it == settingsCache.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void storeCachedValue(const QString& name, const QString& value) {
    QMutexLocker lock(&settingsCacheLock);
    if (value.isEmpty()) {
        settingsCache.remove(name);
    } else {
        settingsCache.insert(name, value);
    }
}

}  // namespace

QString SettingsFileName() {
    return LoginInfo.SysPath + QStringLiteral("config.ini");
}

QString ReadString(const QString& section, const QString& key, const QString& defaultValue) {
    const QString name = cacheName(section, key);
    if (const auto cached = cachedValue(name)) {
        return *cached;
    }
    const TIniFile ini(SettingsFileName());
    if (!ini.loaded()) {
        WriteLog(QStringLiteral("ReadString"), ini.error(), LogError);
        return QString();
    }
    const QString value = ini.value(section, key).value_or(defaultValue);
    storeCachedValue(name, value);
    return value;
}

bool WriteString(const QString& section, const QString& key, const QString& value) {
    storeCachedValue(cacheName(section, key), value);
    TIniFile ini(SettingsFileName());
    if (!ini.loaded()) {
        // Saving over a file that could not be read would lose its other keys.
        WriteLog(QStringLiteral("WriteString"), ini.error(), LogError);
        return false;
    }
    ini.setValue(section, key, value);
    if (!ini.save()) {
        WriteLog(QStringLiteral("WriteString"), ini.error(), LogError);
        return false;
    }
    return true;
}

bool ReadSectionValues(const QString& fileName, const QString& section, QStringList& values) {
    values.clear();
    const TIniFile ini(LoginInfo.SysPath + fileName);
    if (!ini.loaded()) {
        WriteLog(QStringLiteral("ReadSectionValues"), ini.error(), LogError);
        return false;
    }
    values = ini.sectionValues(section);
    return !values.isEmpty();
}

QStringList SettingsFileProblems() {
    const TIniFile ini(SettingsFileName());
    QStringList problems;
    if (!ini.loaded()) {
        problems.append(SettingsFileName() + QStringLiteral(": ") + ini.error());
    }
    for (const QString& problem : ini.problems()) {
        problems.append(SettingsFileName() + QStringLiteral(" ") + problem);
    }
    for (const QString& problem : problems) {
        WriteLog(QStringLiteral("ReadString"), problem, LogError);
    }
    return problems;
}

void ClearSettingsCache() {
    QMutexLocker lock(&settingsCacheLock);
    settingsCache.clear();
}

}  // namespace tallisk
