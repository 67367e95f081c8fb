#include "roster/zip_archive.h"

#include <QFile>

#include <zip.h>

namespace tallisk {

namespace {

QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

}  // namespace

TZipArchive::TZipArchive(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        openError_ = QStringLiteral("the file does not exist");
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        openError_ = QStringLiteral("the file cannot be opened: ") + file.errorString();
        return;
    }
    const QByteArray head = file.read(4);
    file.close();
    int code = ZIP_ER_OK;
    // No ZIP_CHECKCONS: some writers leave harmless header differences that
    // spreadsheet programs accept; the entries read are checked by their CRC.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (archive_ != nullptr) {
        return;
    }
    if (!head.startsWith("PK")) {
        openError_ = QStringLiteral("not an Excel workbook (no zip archive inside)");
    } else {
        openError_ = QStringLiteral("damaged zip archive (truncated or corrupt: ") +
                     ZipErrorText(code) + u')';
    }
}

TZipArchive::~TZipArchive() {
    if (archive_ != nullptr) {
        zip_discard(archive_);
    }
}

qint64 TZipArchive::locate(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }
    return index;
}

bool TZipArchive::contains(const QString& name) const {
    return archive_ != nullptr && locate(name) >= 0;
}

bool TZipArchive::read(const QString& name, QByteArray* bytes, QString* error) const {
    const qint64 index = archive_ != nullptr ? locate(name) : -1;
    if (index < 0) {
        *error = name + QStringLiteral(" is missing from the workbook");
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        *error = name + QStringLiteral(" is damaged (no size)");
        return false;
    }
    if (stat.size > static_cast<zip_uint64_t>(kMaxEntrySize)) {
        *error = name + QStringLiteral(" is too large");
        return false;
    }
    zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
        *error = name + QStringLiteral(" cannot be opened: ") +
                 QString::fromUtf8(zip_strerror(archive_));
        return false;
    }
    bytes->resize(static_cast<qsizetype>(stat.size));
    qint64 total = 0;
    bool ok = true;
    // Reading on to the end (one byte past the stated size) lets libzip check
    // the checksum and notice an entry longer than stated.
    char spare = 0;
    for (;;) {
        const bool inside = total < bytes->size();
        const zip_int64_t got = inside ? zip_fread(entry, bytes->data() + total,
                                                   static_cast<zip_uint64_t>(bytes->size() - total))
                                       : zip_fread(entry, &spare, 1);
        if (got < 0) {
            *error = name + QStringLiteral(" is damaged: ") +
                     QString::fromUtf8(zip_file_strerror(entry));
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!inside) {
            *error = name + QStringLiteral(" is damaged: longer than its stated size");
            ok = false;
            break;
        }
        total += got;
    }
    zip_fclose(entry);
    if (ok && total != bytes->size()) {
        *error = name + QStringLiteral(" is damaged: shorter than its stated size");
        ok = false;
    }
    return ok;
}

}  // namespace tallisk
