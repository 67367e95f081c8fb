// Settings of config.ini in the installation folder, read through a
// process-wide cache. Errors never reach the caller; they are logged.
#pragma once

#include <QString>
#include <QStringList>

namespace tallisk {

// Cached read of one setting. The first read of a key caches its result, the
// caller's default included, so later reads return it whatever their default.
QString ReadString(const QString& section, const QString& key, const QString& defaultValue);

// Stores the setting in the cache (an empty value removes the cache entry)
// and writes it into config.ini, creating the file when it is missing. Line
// breaks in the value are written as blanks. False when the file could not
// be written (logged).
bool WriteString(const QString& section, const QString& key, const QString& value);

// Reads every key line of a section of an INI file named relative to the
// installation folder into `values` as "name=value"; true when at least one
// line was read.
bool ReadSectionValues(const QString& fileName, const QString& section, QStringList& values);

// Forgets every cached setting (the file is left alone).
void ClearSettingsCache();

// The settings file: SysPath + "config.ini".
QString SettingsFileName();

// What of config.ini cannot be read (TIniFile::problems, or why the file
// cannot be opened), each logged; the program goes on with what it can read
// and the defaults. Called once at start to tell the operator.
QStringList SettingsFileProblems();

}  // namespace tallisk
