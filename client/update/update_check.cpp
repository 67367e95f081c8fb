#include "update/update_check.h"

#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/log_categories.h"
#include "service/web_service.h"
#include "update/update_rules.h"

#include <QDir>
#include <QFileInfo>

namespace tallisk {

std::optional<TUpdateOffer> CheckForUpdate(TWebServiceClass& service, const QString& programPath) {
    const QString fileVersion = GetFileVersionText(programPath);
    const std::optional<ReturnVersion> answer = service.checkVersion();
    if (!answer || answer->result != QStringLiteral("00")) {
        qCInfo(lcUpdate) << "no version from the platform: no update";
        return std::nullopt;
    }
    if (!UpdateDue(fileVersion, LoginInfo.SysVer, answer->version)) {
        qCDebug(lcUpdate) << "installed" << LoginInfo.SysVer << "is current";
        return std::nullopt;
    }
    qCInfo(lcUpdate) << "update due: installed" << LoginInfo.SysVer << "program" << fileVersion
                     << "platform" << answer->version;
    return TUpdateOffer{answer->version, answer->ftppath};
}

bool UpdatesInPlace(const QString& folder, const QString& programPath) {
    const QString programFolder = QFileInfo(QFileInfo(programPath).path()).canonicalFilePath();
    const QString installFolder = QFileInfo(folder).canonicalFilePath();
    return !programFolder.isEmpty() && programFolder == installFolder;
}

}  // namespace tallisk
