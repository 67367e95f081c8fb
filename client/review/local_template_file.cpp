#include "review/local_template_file.h"

#include "pipeline/lookup_caches.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace tallisk {

bool IsValidPaperId(const QString& paperId) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return allowed.match(paperId).hasMatch();
}

QString LocalTemplatePath(const QString& folder, const QString& paperId) {
    if (!IsValidPaperId(paperId) || folder.isEmpty()) {
        return QString();
    }
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + u'/' + paperId + QStringLiteral(".json"));
    // The id's characters cannot leave the folder; checked all the same.
    if (QFileInfo(path).absolutePath() != root) {
        return QString();
    }
    return path;
}

bool LocalTemplateExists(const QString& folder, const QString& paperId) {
    const QString path = LocalTemplatePath(folder, paperId);
    return !path.isEmpty() && QFileInfo::exists(path);
}

TLocalTemplateSave SaveLocalTemplate(const QString& folder, const QString& paperId,
                                     const QString& text, TLocalTemplateCache& cache) {
    TLocalTemplateSave result;
    if (!IsValidPaperId(paperId)) {
        result.error = QStringLiteral(
                           "试卷ID【%1】含有字母、数字、\"_\"、\"-\"以外的字符，"
                           "不能作为模板文件名！")
                           .arg(paperId);
        return result;
    }
    result.path = LocalTemplatePath(folder, paperId);
    if (result.path.isEmpty() || !QDir().mkpath(QFileInfo(result.path).absolutePath())) {
        result.error = QStringLiteral("模板文件夹不可用：") + folder;
        return result;
    }
    QSaveFile file(result.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        result.error =
            QStringLiteral("保存模板文件失败：") + result.path + u' ' + file.errorString();
        return result;
    }
    cache.Put(paperId, text.trimmed());
    result.ok = true;
    return result;
}

TLocalTemplateSave SaveLocalTemplate(const QString& folder, const QString& paperId,
                                     const QString& text) {
    return SaveLocalTemplate(folder, paperId, text, LocalTemplateCache);
}

}  // namespace tallisk
