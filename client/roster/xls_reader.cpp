#include "roster/xls_reader.h"

#include "roster/xls_child.h"

#include <QFile>

#include <freexl.h>

#include <optional>

namespace tallisk {

namespace {

QString FreexlErrorText(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("the file cannot be opened");
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("too large to read");
        case FREEXL_INVALID_CFBF_HEADER:
            return QStringLiteral("not an Excel 97-2003 workbook");
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral("no Excel workbook inside");
        case FREEXL_UNSUPPORTED_CHARSET:
        case FREEXL_INVALID_CHARACTER:
            return QStringLiteral("a character set that cannot be read");
        case FREEXL_CRAFTED_FILE:
            return QStringLiteral("severely damaged file");
        default:
            return QStringLiteral("damaged workbook (freexl error %1)").arg(code);
    }
}

// The handle closed however the read ends, as freexl asks even after a
// failed open.
class TFreexlHandle {
  public:
    ~TFreexlHandle() {
        if (handle_ != nullptr) {
            freexl_close(handle_);
        }
    }
    const void** out() { return &handle_; }
    const void* get() const { return handle_; }

  private:
    const void* handle_ = nullptr;
};

QString OlderWorkbookText() {
    return QStringLiteral(
        "an Excel workbook format this reader cannot read (older than Excel 97?); "
        "save it as .xlsx or as an Excel 97-2003 workbook");
}

// A password-protected .xlsx is a compound document whose package sits,
// encrypted, in a stream of this name.
bool IsEncryptedPackage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString stream = QStringLiteral("EncryptedPackage");
    const QByteArray name(reinterpret_cast<const char*>(stream.utf16()), stream.size() * 2);
    return file.readAll().contains(name);
}

// The compound document's directory names its streams in UTF-16; an
// Excel 97-2003 workbook is the stream "Workbook", an Excel 5.0/95 one
// "Book". Found case-blind in the whole file.
bool NamesStream(const QByteArray& lowerFile, const char* name) {
    QByteArray wide;
    for (const char* c = name; *c != '\0'; ++c) {
        wide.append(*c);
        wide.append('\0');
    }
    return lowerFile.contains(wide);
}

QString CellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return QString::number(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return GeneralNumberText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return QString::fromUtf8(cell.value.text_value);
        default:
            return QString();
    }
}

// The checks that need no freexl: a file freexl must not see is refused here.
std::optional<TSheetRead> Precheck(const QString& path) {
    if (!QFile::exists(path)) {
        return SheetFailure(QStringLiteral("the file does not exist"));
    }
    // freexl reports a file that is no compound document as a read error;
    // the signature tells it plainly, and a web page saved as .xls too.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return SheetFailure(QStringLiteral("the file cannot be opened: ") + file.errorString());
    }
    const QByteArray whole = file.readAll();
    file.close();
    const QByteArray head = whole.left(512);
    if (!head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) {
        return SheetFailure(
            head.trimmed().startsWith('<') || head.startsWith("\xEF\xBB\xBF<")
                ? QStringLiteral("not an Excel 97-2003 workbook (a web page saved under a "
                                 "workbook name; save it as a workbook)")
                : QStringLiteral("not an Excel 97-2003 workbook"));
    }
    // freexl reads past its buffers on some damaged compound documents
    // without a workbook stream: such a file never reaches it.
    const QByteArray lower = whole.toLower();
    if (!NamesStream(lower, "workbook")) {
        if (IsEncryptedPackage(path)) {
            return SheetFailure(QStringLiteral("the workbook is protected by a password"));
        }
        if (NamesStream(lower, "book")) {
            return SheetFailure(OlderWorkbookText());
        }
        return SheetFailure(QStringLiteral("damaged workbook (no workbook stream inside)"));
    }
    return std::nullopt;
}

}  // namespace

TSheetRead ReadXlsSheetHere(const QString& path) {
    if (std::optional<TSheetRead> refused = Precheck(path)) {
        return *refused;
    }
    TFreexlHandle handle;
    int code = freexl_open(QFile::encodeName(path).constData(), handle.out());
    if (code == FREEXL_BIFF_WORKBOOK_NOT_FOUND && IsEncryptedPackage(path)) {
        return SheetFailure(QStringLiteral("the workbook is protected by a password"));
    }
    if (code != FREEXL_OK) {
        return SheetFailure(FreexlErrorText(code));
    }
    // Some Excel 5.0/95 workbooks open "successfully" without a handle.
    if (handle.get() == nullptr) {
        return SheetFailure(OlderWorkbookText());
    }
    unsigned int password = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        return SheetFailure(QStringLiteral("the workbook is protected by a password"));
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
        sheets == 0) {
        return SheetFailure(QStringLiteral("the workbook has no worksheet"));
    }
    code = freexl_select_active_worksheet(handle.get(), 0);
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (code == FREEXL_OK) {
        code = freexl_worksheet_dimensions(handle.get(), &rowCount, &columnCount);
    }
    if (code != FREEXL_OK) {
        return SheetFailure(FreexlErrorText(code));
    }
    TSheetRead read;
    for (unsigned int row = 0; row < rowCount; ++row) {
        TSheetRow sheetRow;
        sheetRow.number = static_cast<int>(row) + 1;
        for (unsigned short column = 0; column < columnCount; ++column) {
            FreeXL_CellValue cell;
            code = freexl_get_cell_value(handle.get(), row, column, &cell);
            if (code != FREEXL_OK) {
                return SheetFailure(FreexlErrorText(code));
            }
            const QString text = CellText(cell).trimmed();
            if (!text.isEmpty()) {
                sheetRow.cells.resize(column + 1);
                sheetRow.cells[column] = text;
                if (cell.type == FREEXL_CELL_INT || cell.type == FREEXL_CELL_DOUBLE) {
                    sheetRow.numberColumns.append(column);
                }
            }
        }
        if (!sheetRow.cells.isEmpty()) {
            read.rows.append(sheetRow);
        }
    }
    read.ok = true;
    return read;
}

TSheetRead ReadXlsSheet(const QString& path) {
    if (std::optional<TSheetRead> refused = Precheck(path)) {
        return *refused;
    }
    return ReadXlsSheetInChild(XlsReaderProgram(), path, kXlsReaderTimeoutMs);
}

}  // namespace tallisk
