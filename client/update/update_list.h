// The update list "UpdateList.ini": section "FILELIST", one file per key
// line whose value holds four fields separated by blanks: the file's path
// relative to the installation folder, its size in bytes, the force flag
// ("1": fetch even when the installed file looks current) and its SHA-256 in
// hexadecimal. The key is free.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace tallisk {

struct TUpdateEntry {
    // Relative, "/"-separated, without "." or empty segments; never leaves
    // the installation folder by its text (links are checked on the disk).
    QString path;
    qint64 size = 0;
    bool forced = false;
    QByteArray sha256;  // 32 bytes
};

struct TUpdateListError {
    QString message;
};

// Reads the list's text (UTF-8, with or without a byte order mark). Lines
// of other sections, blank lines and lines starting with ";" or "#" are
// ignored. An empty section gives no entries. Any faulty entry (missing
// field, size or hash that does not read, a path that is empty, absolute,
// holds a ".." segment, lies under DOWNLOADS/ or UpdateRollback/ or repeats another entry's)
// refuses the whole list, so that nothing of it is installed.
std::variant<QList<TUpdateEntry>, TUpdateListError> ParseUpdateList(const QByteArray& text);

// The path of a list entry in its clean form, or an empty text when it is
// refused: "\" counts as "/", "." and empty segments are dropped; an
// absolute path, a drive ("C:"), a ".." segment and control characters are
// refused.
QString CleanUpdatePath(const QString& listed);

}  // namespace tallisk
