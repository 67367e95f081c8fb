/*
 * Runs the start-up's update step and the restart after it. CheckForUpdate asks the platform
 * whether a version is due, and UpdatesInPlace decides whether this program may replace itself
 * under LoginInfo.SysPath. Only then does the modal TfrmUpdate window perform the run. A true
 * result tells the caller to end and call RestartAfterUpdate, which starts the program again with
 * the restart argument.
 */
#include "update/update_handoff.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "foundation/startup.h"
#include "update/frm_update.h"
#include "update/update_check.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace tallisk::ui {

bool RunUpdateStep(TWebServiceClass& service, const QString& programPath) {
    const std::optional<TUpdateOffer> offer = CheckForUpdate(service, programPath);
    if (!offer) {
        return false;
    }
    // A program started from outside the installation folder is never replaced here, so the step
    // reports nothing installed and the sign-in follows.
    if (!UpdatesInPlace(LoginInfo.SysPath, programPath)) {
        WriteLog(QStringLiteral("TfrmUpdate.CheckVersion"),
                 QStringLiteral("版本%1可用；程序不在安装文件夹%2内，由安装它的软件包更新")
                     .arg(offer->version, LoginInfo.SysPath),
                 LogInfo);
        qCInfo(lcUpdate) << "version" << offer->version << "available; the program in"
                         << QFileInfo(programPath).path() << "is updated by its package";
        return false;
    }
    // The job's last field is left default-constructed; the window gets only the folder, the
    // program's file name and the offered version.
    TfrmUpdate window(
        TUpdateJob{LoginInfo.SysPath, QFileInfo(programPath).fileName(), offer->version, {}});
    // Only the result 4 counts as installed; Rejected from "继续登录" returns false.
    return window.exec() == TfrmUpdate::kInstalled;
}

bool RestartAfterUpdate(const QString& programPath, const QString& homeOption) {
    QStringList arguments{QLatin1String(kRestartArgument)};
    if (!homeOption.isEmpty()) {
        arguments << QStringLiteral("--home") << homeOption;
    }
    // startDetached lets the new process outlive this one, which the caller then ends.
    const bool started = QProcess::startDetached(programPath, arguments);
    qCInfo(lcUpdate) << "restart of" << programPath << (started ? "started" : "failed");
    if (!started) {
        WriteLog(QStringLiteral("TfrmUpdate.Restart"),
                 QStringLiteral("程序重新启动失败：") + programPath, LogError);
    }
    return started;
}

}  // namespace tallisk::ui
