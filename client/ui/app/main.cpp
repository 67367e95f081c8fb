// The workstation program: one instance per installation folder, the update
// check, sign-in, then the main window until the operator closes it; after an
// installed update it starts itself again with "200" instead.
#include "app/command_line.h"
#include "common/application.h"
#include "common/ui_style.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/startup.h"
#include "housekeeping/frm_login.h"
#include "main/frm_main.h"
#include "service/web_service.h"
#include "update/update_backups.h"
#include "update/update_handoff.h"
#include "update/update_journal.h"
#include "update/updater_replacement.h"

#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

void flushLog() {
    try {
        tallisk::FlushLog();
    } catch (...) {
        std::fprintf(stderr, "tallisk: cannot write the log\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --version, --help and arguments the program cannot use are answered
    // before anything else: no display is needed, nothing is started again.
    const tallisk::ui::TCommandLine early =
        tallisk::ui::ParseCommandLine(tallisk::ui::RawArguments(argc, argv));
    if (early.action != tallisk::ui::TCommandLine::Start) {
        return tallisk::ui::PrintCommandLineAnswer(early);
    }
    tallisk::LimitOcrThreads(argv);
    tallisk::KeepImageMemory();
    tallisk::ui::TApplication app(argc, argv);
    // The instance lock tells a living holder by its application name.
    QCoreApplication::setApplicationName(QStringLiteral("tallisk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLISK_VERSION));

    // Taken before an update renames the running program's file.
    const QString programPath = QCoreApplication::applicationFilePath();
    // Read again without the options Qt took for itself (-platform, ...).
    const tallisk::ui::TCommandLine commandLine =
        tallisk::ui::ParseCommandLine(QCoreApplication::arguments().mid(1));
    const QString home = commandLine.home;

    auto startup = std::make_unique<tallisk::TStartUp>();
    switch (startup->run(commandLine.startArguments, home)) {
        case tallisk::TStartUp::AlreadyRunning:
            return tallisk::ui::kExitOk;
        case tallisk::TStartUp::FolderUnusable:
            std::fprintf(stderr, "tallisk: the installation folder cannot be used\n");
            return tallisk::ui::kExitFailure;
        case tallisk::TStartUp::Admitted:
            break;
    }
    // The settings are readable now: SYSTEM/Language before the first window.
    tallisk::ui::TApplication::ApplyLanguageSetting();
    tallisk::ui::ApplyUiStyle(tallisk::LoginInfo.DefUIStyle);
    // An update whose replace pass the process's end cut short is undone;
    // otherwise this start runs whatever the last update installed, and its
    // copies of the old files are no longer needed.
    tallisk::RecoverInterruptedUpdate(tallisk::LoginInfo.SysPath);
    tallisk::RemoveRecordedUpdateBackups(tallisk::LoginInfo.SysPath);

    tallisk::TWebServiceClass service;
    tallisk::ZELK_WebService = &service;
    int status = 0;
    if (tallisk::ui::RunUpdateStep(service, programPath)) {
        tallisk::ZELK_WebService = nullptr;
        flushLog();
        // The new instance waits for this one's lock: let go of it first.
        startup.reset();
        if (!tallisk::ui::RestartAfterUpdate(programPath, home)) {
            flushLog();
            return 1;
        }
        return 0;
    }
    // Started with "1" by the updater: put its verified new copy in place.
    tallisk::FinishUpdaterReplacementIfAsked(tallisk::LoginInfo.SysPath,
                                             commandLine.startArguments);
    {
        tallisk::ui::TfrmLogin login(service);
        if (login.exec() == QDialog::Accepted) {
            QCoreApplication::setApplicationName(QStringLiteral("tallisk"));
            QGuiApplication::setApplicationDisplayName(
                QCoreApplication::translate("tallisk::ui::TfrmMain", "扫描客户端"));
            tallisk::ui::TfrmMain window;
            window.show();
            status = QApplication::exec();
        }
    }
    tallisk::ZELK_WebService = nullptr;
    flushLog();
    return status;
}
