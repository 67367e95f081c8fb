#include "scanner/page_file.h"

#include <QFile>
#include <QSaveFile>

namespace tallisk {

bool WritePageFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) {
            *error = QStringLiteral("无法写入图像文件 %1：%2").arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

bool CopyPageFile(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("无法读取图像文件 %1：%2").arg(source, in.errorString());
        }
        return false;
    }
    return WritePageFile(target, in.readAll(), error);
}

}  // namespace tallisk
