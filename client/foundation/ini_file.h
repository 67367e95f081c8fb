// A small reader and writer of Windows-style INI files: section and key names
// compare without regard to case, and writing a key keeps every other line of
// the file (comments, blank lines, unknown sections) as it was.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tallisk {

class TIniFile {
  public:
    // Loads the file; a missing file gives an empty document. `error` is set
    // when the file exists but cannot be read.
    explicit TIniFile(const QString& fileName);

    bool loaded() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // What of a loaded file could not be read, one text per fault ("line 7:
    // neither a section, a key nor a comment: ..."): bytes that are not
    // UTF-8, control characters, lines of no known form. Such lines are left
    // out of every lookup; the rest of the file reads as usual.
    const QStringList& problems() const { return problems_; }

    // The value of a key line, without surrounding blanks and one pair of
    // enclosing quotes; nothing when the section or the key is absent.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Every key line of the section as "name=value", in file order.
    QStringList sectionValues(const QString& section) const;

    // Sets the key in memory: the first matching key line of the first
    // matching section is replaced, otherwise a line is added at the end of
    // the section, otherwise the section is added at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes the document back atomically (the old file stays whole when the
    // write fails); creates the file when it was missing.
    bool save();

  private:
    struct KeyLine {
        QString key;
        QString value;
    };
    static std::optional<QString> sectionName(const QString& line);
    static std::optional<KeyLine> keyLine(const QString& line);
    // Index of the first line after the section header, or -1.
    int sectionStart(const QString& section) const;
    int sectionEnd(int start) const;

    QString fileName_;
    QString error_;
    QStringList problems_;
    QStringList lines_;
    QString lineEnd_ = QStringLiteral("\r\n");
    bool hasBom_ = false;
};

}  // namespace tallisk
