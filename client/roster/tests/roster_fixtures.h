// Roster files made by the tests themselves: workbooks through libxlsxwriter,
// hand-made zip packages, GB18030 text, and the committed legacy workbook.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

namespace tallisk::testing {

// A committed fixture file (fixtures/README.md says how each was made).
QString Fixture(const char* name);
// The legacy workbook made by fixtures/make_roster_xls.py.
QString LegacyRosterWorkbook();

// What a password-protected .xlsx looks like to a reader: a compound
// document whose workbook stream is an "EncryptedPackage" (the legacy
// workbook's stream renamed).
QByteArray EncryptedWorkbookStandIn();

// Writes `bytes` to `path`; false when it cannot.
bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// The text in GB18030, as a Chinese desktop's spreadsheet saves CSV.
QByteArray Gb18030(const QString& text);

// A roster workbook written by libxlsxwriter: Chinese names, an admission
// number stored as text with leading zeros, one stored as a number, one under
// the format "000000", an empty room, a rich-text name, a boolean seat, and a
// row after the first empty name. `inlineStrings` writes the strings inline
// (libxlsxwriter's constant-memory mode) instead of as shared strings.
bool WriteXlsxRoster(const QString& path, bool inlineStrings);
// A roster workbook of one student per admission number (names 学生1,
// 学生2, ...): a text writes a text cell, a number a General number cell,
// as an operator typing numbers into a new sheet makes them.
bool WriteXlsxNumbers(const QString& path, const QVariantList& numbers);
// A workbook whose first sheet has no cells and whose second has a roster.
bool WriteXlsxEmptyFirstSheet(const QString& path);

// A zip package of the given entries (name, content), as a hand-made workbook.
bool WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries);
// The entries of a zip package, in archive order.
QList<QPair<QString, QByteArray>> ReadZip(const QString& path);

}  // namespace tallisk::testing
