/*
 * Reads a roster spreadsheet into a list of students. ReadRosterFile chooses a reader by
 * extension, corrects .xls against .xlsx by the file's first bytes and passes the reader's rows to
 * RosterFromRows. RosterFromRows takes students from row 2 until the first row with an empty
 * column A, then pads their admission numbers. Failures come back as an error text that names the
 * file.
 */
#include "roster/roster_file.h"

#include "roster/csv_reader.h"
#include "roster/xls_reader.h"
#include "roster/xlsx_reader.h"

#include <QFile>
#include <QFileInfo>

namespace tallisk {

namespace {

enum class TSheetKind { Unknown, Xls, Xlsx, Csv };

TSheetKind KindByExtension(const QString& path) {
    // The suffix is lowercased so that "ROSTER.XLSX" matches as well.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("et")) {
        return TSheetKind::Xls;
    }
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")) {
        return TSheetKind::Xlsx;
    }
    if (suffix == QLatin1String("csv")) {
        return TSheetKind::Csv;
    }
    return TSheetKind::Unknown;
}

// Workbooks are often saved under the other workbook extension; the first
// bytes tell a zip package from a compound document.
TSheetKind WorkbookKindByContent(const QString& path, TSheetKind byExtension) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return byExtension;
    }
    // A file shorter than the signatures, or matching neither of them, keeps the kind its
    // extension gave.
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04")) {
        return TSheetKind::Xlsx;
    }
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1")) {
        return TSheetKind::Xls;
    }
    return byExtension;
}

// Column indexes are zero-based, so 2 is the third cell.
constexpr int kNumberColumn = 2;  // C, the admission number

QString Cell(const TSheetRow& row, int column) {
    // value() gives an empty text for a column past the row's last cell.
    return row.cells.value(column).trimmed();
}

}  // namespace

TRosterRead RosterFromRows(const QList<TSheetRow>& rows, const QString& fileName) {
    TRosterRead read;
    if (rows.isEmpty()) {
        read.error = fileName + QStringLiteral(": the first worksheet is empty");
        return read;
    }
    // Rows are in ascending number; a row that is not there is empty.
    qsizetype at = 0;
    QList<bool> storedAsNumber;
    // Sheet row numbers start at 1, and `at` only moves forward through the ascending rows.
    // Numbers 1, 2, 3 and 5 give the students of rows 2 and 3; row 4 is absent, so the roster ends
    // there.
    for (int number = 2;; ++number) {
        while (at < rows.size() && rows[at].number < number) {
            ++at;
        }
        if (at == rows.size() || rows[at].number != number || Cell(rows[at], 0).isEmpty()) {
            break;
        }
        const TSheetRow& row = rows[at];
        read.students.append(
            {Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3), Cell(row, 4)});
        // This list runs beside read.students index by index, as PadAdmissionNumbers expects.
        storedAsNumber.append(row.numberColumns.contains(kNumberColumn));
    }
    if (read.students.isEmpty()) {
        read.error = fileName + QStringLiteral(
                                    ": no students: row 2 has no name in column A "
                                    "(row 1 is the header, names start in row 2)");
        return read;
    }
    QStringList numbers;
    for (const TRosterStudent& student : read.students) {
        numbers << student.number;
    }
    read.numbers = PadAdmissionNumbers(&numbers, storedAsNumber);
    // The padded numbers go back to the students at the same indexes.
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        read.students[i].number = numbers[i];
    }
    read.ok = true;
    return read;
}

TRosterRead ReadRosterFile(const QString& path) {
    // The error names the file by the path exactly as given.
    const QString& fileName = path;
    TSheetKind kind = KindByExtension(path);
    if (kind == TSheetKind::Unknown) {
        TRosterRead read;
        read.error = fileName + QStringLiteral(
                                    ": not a roster spreadsheet (expected .xls, .et, .xlsx or "
                                    ".csv)");
        return read;
    }
    // CSV text is not sniffed; only workbooks are checked against their content.
    if (kind != TSheetKind::Csv) {
        kind = WorkbookKindByContent(path, kind);
    }
    // Unknown has already returned, so Xls is the remaining branch.
    const TSheetRead sheet = kind == TSheetKind::Csv    ? ReadCsvSheet(path)
                             : kind == TSheetKind::Xlsx ? ReadXlsxSheet(path)
                                                        : ReadXlsSheet(path);
    if (!sheet.ok) {
        TRosterRead read;
        read.error = fileName + QStringLiteral(": ") + sheet.error;
        return read;
    }
    return RosterFromRows(sheet.rows, fileName);
}

}  // namespace tallisk
