#include "objectstore/oss_files.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "foundation/settings.h"

#include <exception>

namespace tallisk {

namespace {

const QString kSection = QStringLiteral("OSS");

TAliOss MakeStoreClient(const TOssAccount& account, const TRetryWait& wait) {
    TAliOss oss(account.accessKeyId, account.accessKeySecret, account.endpoint);
    oss.SetEnableDomainStyle(true);
    oss.vhost = account.vhost;
    oss.use_ssl = account.useSsl;
    oss.wait = wait;
    return oss;
}

QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

}  // namespace

TOssAccount ReadOssAccount() {
    TOssAccount account;
    account.endpoint = ReadString(kSection, QStringLiteral("Endpoint"), QString()).trimmed();
    account.bucket = ReadString(kSection, QStringLiteral("Bucket"), QString()).trimmed();
    account.accessKeyId = ReadString(kSection, QStringLiteral("AccessKeyId"), QString()).trimmed();
    account.accessKeySecret =
        ReadString(kSection, QStringLiteral("AccessKeySecret"), QString()).trimmed();
    account.vhost = ReadString(kSection, QStringLiteral("Vhost"), QString()).trimmed();
    account.useSsl =
        ReadString(kSection, QStringLiteral("UseSSL"), QStringLiteral("0")).trimmed() ==
        QStringLiteral("1");
    return account;
}

QString OssObjectKey(const QString& folder, const QString& localFile) {
    QString normalised = folder;
    if (normalised.startsWith(u'/')) {
        normalised.remove(0, 1);
    }
    if (!normalised.isEmpty() && !normalised.endsWith(u'/')) {
        normalised += u'/';
    }
    return QStringLiteral("score/") + normalised + FileNameOf(localFile);
}

bool AliOssGetFile(const QString& folder, const QString& localFile, const TRetryWait& wait) {
    try {
        const TOssAccount account = ReadOssAccount();
        TAliOss oss = MakeStoreClient(account, wait);
        const QString key = OssObjectKey(folder, localFile);
        TAliOssReturnType result;
        // Streamed into a file beside the old one and renamed over it only
        // when whole, so that a failed download cannot lose the copy the
        // caller already had, and no object is held in memory.
        oss.GetObjectToFile(account.bucket, key, localFile, TAliOssOption(), result);
        if (result.status == 200) {
            return true;
        }
        // The answer's body is not logged: a refused signature's answer
        // repeats what was signed.
        WriteLog(QStringLiteral("AliOssGetFile"),
                 QStringLiteral("根目录 %1 下载图片 %2 返回值:%3")
                         .arg(account.bucket, key)
                         .arg(result.status) +
                     (result.error.isEmpty() ? QString() : QStringLiteral(" ") + result.error),
                 LogError);
        return false;
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("AliOssGetFile"), ErrorText(error), LogError);
        return false;
    }
}

bool AliOssPutFile(const QString& folder, const QString& localFile, const TRetryWait& wait,
                   TStoreProblem* problem) {
    const auto tell = [problem](const QString& text, bool answered = true) {
        if (problem != nullptr) {
            *problem = {answered, text};
        }
    };
    int step = 1;
    try {
        const TOssAccount account = ReadOssAccount();
        TAliOss oss = MakeStoreClient(account, wait);
        step = 2;
        const QString key = OssObjectKey(folder, localFile);
        if (const QString refused = OssObjectKeyProblem(key); !refused.isEmpty()) {
            throw EAliOssException(refused);
        }
        step = 3;
        TAliOssOption options;
        options.SetValue(QStringLiteral("Content-Type"), OssContentType(FileNameOf(localFile)));
        TAliOssReturnType result;
        oss.UploadFileByFile(account.bucket, key, localFile, options, result);
        step = 4;
        if (result.status == 200) {
            return true;
        }
        WriteLog(QStringLiteral("AliOssPutFile"),
                 QStringLiteral("根目录 %1 本地图片 %2 上传图片 %3 返回值:%4")
                         .arg(account.bucket, localFile, key)
                         .arg(result.status) +
                     (result.error.isEmpty() ? QString() : QStringLiteral(" ") + result.error),
                 LogError);
        if (result.status == 0) {
            tell(QStringLiteral("对象存储无法连接：%1").arg(result.error), false);
        } else {
            tell(QStringLiteral("对象存储拒绝，HTTP %1").arg(result.status));
        }
        return false;
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("AliOssPutFile"),
                 QStringLiteral("上传图片 %1 发生错误，错误信息：%2 [%3]")
                     .arg(localFile, ErrorText(error))
                     .arg(step),
                 LogError);
        tell(ErrorText(error));
        return false;
    }
}

}  // namespace tallisk
