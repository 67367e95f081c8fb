// The child process that reads legacy workbooks for the roster import, and
// the rows it hands back on its standard output.
#pragma once

#include "roster/sheet_rows.h"

#include <QByteArray>
#include <QString>

namespace tallisk {

// Longest time a workbook read may take; a roster of a few thousand rows
// takes well under a second.
inline constexpr int kXlsReaderTimeoutMs = 30 * 1000;
// Largest answer taken from the child: far above any roster's rows.
inline constexpr qint64 kXlsReaderMaxOutputBytes = qint64(64) << 20;

// The reader program: beside the running program (the build tree), else in
// libexec/tallisk beside the installation's bin folder.
QString XlsReaderProgram();

// Runs `program` on `path` and takes its rows; a program that cannot start,
// crashes, hangs past `timeoutMs` or answers nonsense is a failed read.
TSheetRead ReadXlsSheetInChild(const QString& program, const QString& path, int timeoutMs);

// The child's answer, and its reading.
QByteArray EncodeSheetRead(const TSheetRead& read);
TSheetRead DecodeSheetRead(const QByteArray& text);

// The child's own limits on memory and processor time, set at its start.
void LimitXlsReaderProcess();

}  // namespace tallisk
