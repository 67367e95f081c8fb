/*
 * Builds the roster files that the reader tests feed in, plus the byte-level helpers those tests
 * need. The workbook writers use libxlsxwriter, whose rows and columns count from 0, so its row 1
 * is the spreadsheet's row 2. The zip helpers work on (name, content) pairs, so a test can read a
 * package with ReadZip, change one entry and write the list back with WriteZip.
 * EncryptedWorkbookStandIn and LegacyRosterWorkbook both start from the committed fixture that
 * Fixture locates. Failure comes back as false or as an empty result, never as an exception.
 */
#include "roster_fixtures.h"

#include <QFile>

#include <iconv.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace tallisk::testing {

QString Fixture(const char* name) {
    // The TALLISK_ROSTER_FIXTURES macro must expand to a string literal, because it is pasted next
    // to "/" to form the directory prefix.
    return QStringLiteral(TALLISK_ROSTER_FIXTURES "/") + QString::fromUtf8(name);
}

QString LegacyRosterWorkbook() {
    return Fixture("roster.xls");
}

QByteArray EncryptedWorkbookStandIn() {
    QByteArray bytes = ReadBytes(LegacyRosterWorkbook());
    const QString from = QStringLiteral("Workbook");
    const QString to = QStringLiteral("EncryptedPackage");
    // The search key is the name as raw UTF-16 code units, 2 bytes each, which is how a compound
    // document's directory stores entry names. "Workbook" gives 16 bytes to look for.
    const QByteArray fromName(reinterpret_cast<const char*>(from.utf16()), from.size() * 2);
    const qsizetype entry = bytes.indexOf(fromName);
    // Directory entries are 128 bytes long, so a match that is not on a 128-byte boundary is not
    // an entry name, and the function gives up with an empty array.
    if (entry < 0 || entry % 128 != 0) {
        return {};
    }
    // A directory entry: the UTF-16 name (64 bytes) and its length in bytes
    // with the terminating zero.
    QByteArray name(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
    // Pads with zeros to the whole 64-byte name field. "EncryptedPackage" takes 32 bytes, and the
    // zeros overwrite whatever is left of the old name.
    name.append(64 - name.size(), '\0');
    bytes.replace(entry, 64, name);
    // Sets the 2-byte length that follows the name field. It counts the terminating zero: (16 + 1)
    // * 2 = 34, and the high byte is 0.
    bytes[entry + 64] = static_cast<char>((to.size() + 1) * 2);
    bytes[entry + 65] = 0;
    return bytes;
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as failure. Both the open and a write of the full length must succeed.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty array, which callers can test for.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Gb18030(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // iconv converts the whole text in one call. If any character cannot be converted, iconv
    // returns -1 and this function returns an empty array.
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    // GB18030 uses 1, 2 or 4 bytes per character and UTF-8 uses 1 to 4, with ASCII 1 byte in both,
    // so twice the UTF-8 length is enough. The extra 4 bytes keep the buffer non-empty for empty
    // text.
    QByteArray out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* outAt = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t converted = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1)) {
        return {};
    }
    // outLeft is the unused tail of the buffer. For example, a 20-byte buffer with 8 bytes left
    // keeps 12 bytes of output.
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

bool WriteXlsxRoster(const QString& path, bool inlineStrings) {
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    // Constant-memory mode makes libxlsxwriter write strings inline in the sheet instead of into
    // the shared-string table.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (book == nullptr) {
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "名单");
    lxw_format* padded = workbook_add_format(book);
    // Under this format the number 4567 displays as 004567, the six-digit text that kXlsxRoster
    // expects.
    format_set_num_format(padded, "000000");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);

    const char* header[] = {"姓名", "班级", "考号", "考场", "座位"};
    for (lxw_col_t c = 0; c < 5; ++c) {
        // Row 0 is the header; rows 1 to 6 below are spreadsheet rows 2 to 7.
        worksheet_write_string(sheet, 0, c, header[c], nullptr);
    }
    // Row 2: the number stored as text keeps its zeros.
    worksheet_write_string(sheet, 1, 0, "张三", nullptr);
    worksheet_write_string(sheet, 1, 1, "高一(1)班", nullptr);
    worksheet_write_string(sheet, 1, 2, "00123", nullptr);
    worksheet_write_string(sheet, 1, 3, "第1考场", nullptr);
    // The seat is stored as the number 1 and read back in General form as "1".
    worksheet_write_number(sheet, 1, 4, 1, nullptr);
    // Row 3: the number stored as a number; no room at all.
    worksheet_write_string(sheet, 2, 0, "李四", nullptr);
    worksheet_write_string(sheet, 2, 1, "高一(2)班", nullptr);
    // No cell is written in column D, so the room reads as empty.
    worksheet_write_number(sheet, 2, 2, 20250101, nullptr);
    worksheet_write_number(sheet, 2, 4, 2, nullptr);
    // Row 4: a rich-text name, a zero-padded number format, an empty room
    // string and a fractional seat.
    lxw_rich_string_tuple first{bold, const_cast<char*>("欧阳")};
    lxw_rich_string_tuple second{nullptr, const_cast<char*>("娜娜")};
    lxw_rich_string_tuple* name[] = {&first, &second, nullptr};
    // The name is made of two runs, the first one bold, which a reader must join into the single
    // name 欧阳娜娜.
    worksheet_write_rich_string(sheet, 3, 0, name, nullptr);
    // The surrounding spaces are there so the readers' trimming has something to remove.
    worksheet_write_string(sheet, 3, 1, " 高一(1)班 ", nullptr);
    worksheet_write_number(sheet, 3, 2, 4567, padded);
    worksheet_write_string(sheet, 3, 3, "", nullptr);
    worksheet_write_number(sheet, 3, 4, 12.5, nullptr);
    // Row 5: a formula's string result and a boolean.
    worksheet_write_string(sheet, 4, 0, "王五", nullptr);
    // The last argument is the formula's cached result. Readers take that text, not the formula
    // itself.
    worksheet_write_formula_str(sheet, 4, 1, "=\"高一(2)\"&\"班\"", nullptr, "高一(2)班");
    worksheet_write_number(sheet, 4, 2, 20250102, nullptr);
    worksheet_write_string(sheet, 4, 3, "第2考场", nullptr);
    // A boolean 1 reads back as TRUE and does not mark the column as a number column.
    worksheet_write_boolean(sheet, 4, 4, 1, nullptr);
    // Row 6 has no name: the roster ends before row 7.
    worksheet_write_string(sheet, 5, 1, "高一(3)班", nullptr);
    worksheet_write_string(sheet, 6, 0, "赵六", nullptr);

    lxw_worksheet* other = workbook_add_worksheet(book, "其他");
    // The text on the second sheet checks that only the first worksheet is read.
    worksheet_write_string(other, 1, 0, "不该读到", nullptr);
    // Nothing is on disk until workbook_close writes the file, so its result decides the
    // function's result.
    return workbook_close(book) == LXW_NO_ERROR;
}

bool WriteXlsxNumbers(const QString& path, const QVariantList& numbers) {
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (book == nullptr) {
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "名单");
    const char* header[] = {"姓名", "班级", "考号"};
    for (lxw_col_t c = 0; c < 3; ++c) {
        worksheet_write_string(sheet, 0, c, header[c], nullptr);
    }
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        // Row i + 1 keeps row 0 for the header, so number i (counting from 0) lands in spreadsheet
        // row i + 2.
        const auto row = static_cast<lxw_row_t>(i + 1);
        worksheet_write_string(sheet, row, 0, QStringLiteral("学生%1").arg(i + 1).toUtf8(),
                               nullptr);
        worksheet_write_string(sheet, row, 1, "高一(1)班", nullptr);
        if (numbers[i].typeId() == QMetaType::QString) {
            worksheet_write_string(sheet, row, 2, numbers[i].toString().toUtf8(), nullptr);
        } else {
            worksheet_write_number(sheet, row, 2, numbers[i].toDouble(), nullptr);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

bool WriteXlsxEmptyFirstSheet(const QString& path) {
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (book == nullptr) {
        return false;
    }
    // The first sheet gets no cells at all. A reader that takes only the first sheet finds it
    // empty, even though the second sheet holds a roster.
    workbook_add_worksheet(book, "空");
    lxw_worksheet* second = workbook_add_worksheet(book, "名单");
    worksheet_write_string(second, 0, 0, "姓名", nullptr);
    worksheet_write_string(second, 1, 0, "张三", nullptr);
    return workbook_close(book) == LXW_NO_ERROR;
}

bool WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        // The final 0 tells libzip not to free the buffer. The buffer points into entries, which
        // must stay alive until zip_close reads it.
        zip_source_t* source = zip_source_buffer(archive, content.constData(),
                                                 static_cast<zip_uint64_t>(content.size()), 0);
        if (source == nullptr ||
            zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // When an add fails, the source is still owned here and must be freed. zip_source_free
            // also accepts the null source left by a failed zip_source_buffer.
            zip_source_free(source);
            ok = false;
            break;
        }
    }
    // The buffers are read when the archive is written, here.
    if (!ok) {
        // zip_discard closes the archive without writing, so a failed add leaves the file at path
        // as it was.
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

QList<QPair<QString, QByteArray>> ReadZip(const QString& path) {
    QList<QPair<QString, QByteArray>> entries;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        return entries;
    }
    // Entries are read by index, so the list keeps archive order, and WriteZip reproduces that
    // order when the list is written back.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer is sized from the entry's uncompressed size. An entry that cannot be opened
        // is still listed, but its content stays zero-filled.
        QByteArray content(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (entry != nullptr) {
            zip_fread(entry, content.data(), stat.size);
            zip_fclose(entry);
        }
        entries.append({QString::fromUtf8(stat.name), content});
    }
    // The archive was opened read-only, so it is discarded rather than closed.
    zip_discard(archive);
    return entries;
}

}  // namespace tallisk::testing
