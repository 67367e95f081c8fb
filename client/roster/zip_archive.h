// A zip archive opened read-only through libzip, its entries read whole.
#pragma once

#include <QByteArray>
#include <QString>

struct zip;

namespace tallisk {

class TZipArchive {
  public:
    // Entries larger than this are refused rather than inflated into memory.
    static constexpr qint64 kMaxEntrySize = 512LL * 1024 * 1024;

    explicit TZipArchive(const QString& path);
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    // Why the archive did not open: the file is missing, not a zip archive, or
    // a damaged one.
    QString openError() const { return openError_; }

    bool contains(const QString& name) const;
    // The entry's bytes, its checksum verified; false with `error` when it is
    // missing or damaged. Names are matched exactly first, then without
    // regard to case.
    bool read(const QString& name, QByteArray* bytes, QString* error) const;

  private:
    qint64 locate(const QString& name) const;

    zip* archive_ = nullptr;
    QString openError_;
};

}  // namespace tallisk
