#include "scanner/scanner_file_names.h"

namespace tallisk {

QString ScannerSettingsFileName(const QString& vendor, const QString& model) {
    QString name = (vendor.trimmed() + u' ' + model.trimmed()).trimmed();
    for (QChar& c : name) {
        if (!c.isLetter() && !c.isDigit() && c != u'-' && c != u'_') {
            c = u'_';
        }
    }
    return name + QStringLiteral(".ini");
}

QString ScannedPagePath(const QString& directory, const QString& root, int pageNumber) {
    return directory + u'/' + root + QString::number(pageNumber) + QStringLiteral(".jpg");
}

}  // namespace tallisk
