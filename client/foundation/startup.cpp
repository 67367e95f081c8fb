#include "foundation/startup.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <utility>

#include <malloc.h>

#include <unistd.h>

namespace tallisk {

namespace {

// Where the data folder lies relative to the program's folder once
// installed; the build sets it from its installation layout.
#ifndef TALLISK_DATA_FROM_PROGRAM
#define TALLISK_DATA_FROM_PROGRAM "../share/tallisk"
#endif

const QString kConfigFile = QStringLiteral("config.ini");

// What a new installation folder takes from the installed data folder.
const QStringList& SeedEntries() {
    static const QStringList entries = {kConfigFile, QStringLiteral("Report")};
    return entries;
}

// Copies `from` (a file or a folder tree) to `to`, leaving every file that
// is already there as it is.
bool CopyMissing(const QString& from, const QString& to) {
    const QFileInfo source(from);
    if (source.isDir()) {
        if (!QDir().mkpath(to)) {
            return false;
        }
        bool copied = true;
        const QStringList names =
            QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : names) {
            copied = CopyMissing(from + u'/' + name, to + u'/' + name) && copied;
        }
        return copied;
    }
    if (QFileInfo::exists(to)) {
        return true;
    }
    QFile file(from);
    if (!file.copy(to)) {
        return false;
    }
    // The installed files are read-only; the user's copies are the user's.
    QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner | QFile::ReadOwner);
    return true;
}

QString withSlash(const QString& folder) {
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}

}  // namespace

QString ResolveInstallFolder(const QString& homeOption) {
    if (!homeOption.isEmpty()) {
        return withSlash(homeOption);
    }
    const QString fromEnvironment = qEnvironmentVariable("TALLISK_HOME");
    if (!fromEnvironment.isEmpty()) {
        return withSlash(fromEnvironment);
    }
    if (QCoreApplication::instance() != nullptr) {
        const QString programFolder = QCoreApplication::applicationDirPath();
        if (QFileInfo::exists(programFolder + QStringLiteral("/config.ini"))) {
            return withSlash(programFolder);
        }
    }
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/tallisk"));
}

QString InstalledDataFolder() {
    if (QCoreApplication::instance() == nullptr) {
        return QString();
    }
    const QString folder = withSlash(QCoreApplication::applicationDirPath() + u'/' +
                                     QStringLiteral(TALLISK_DATA_FROM_PROGRAM));
    return QFileInfo::exists(folder + kConfigFile) ? folder : QString();
}

bool SeedInstallFolder(const QString& sysPath, const QString& dataFolder) {
    bool seeded = true;
    for (const QString& entry : SeedEntries()) {
        const QString from = withSlash(dataFolder) + entry;
        if (QFileInfo::exists(from)) {
            seeded = CopyMissing(from, withSlash(sysPath) + entry) && seeded;
        }
    }
    return seeded;
}

void SetInstallFolder(const QString& sysPath) {
    LoginInfo.SysPath = withSlash(sysPath);
    LoginInfo.ImagePath = LoginInfo.SysPath + QStringLiteral("Image/");
    LoginInfo.LocalJSONPath = LoginInfo.SysPath + QStringLiteral("TemplateJSON/");
    LoginInfo.AdoConnStr = LoginInfo.SysPath + QStringLiteral("DB/LocalDB.db");
}

QString BrandPrefix(int clientType) {
    switch (clientType) {
        case 3:
            return QStringLiteral("Harrowby【");
        case 9:
            return QStringLiteral("Quennet【");
        case 12:
            return QStringLiteral("Ostrel【");
        case 18:
            return QStringLiteral("Vantrow【");
        default:
            return QStringLiteral("Mirvo【");
    }
}

void ReadStartupSettings() {
    LoginInfo.WebWSDL =
        ReadString(QStringLiteral("WEB"), QStringLiteral("URL"), QString()).trimmed();
    LoginInfo.SysVer =
        u'V' + ReadString(QStringLiteral("VERSION"), QStringLiteral("MAIN"), QStringLiteral("?"))
                   .trimmed();
    LoginInfo.ScanDevType =
        ReadString(QStringLiteral("SCANNER"), QStringLiteral("SCANTYPE"), QStringLiteral("1"));

    const QString clientType =
        ReadString(QStringLiteral("System"), QStringLiteral("ClientType"), QStringLiteral("0"));
    bool ok = false;
    LoginInfo.ClientType = clientType.trimmed().toInt(&ok);
    if (!ok) {
        WriteLog(
            QStringLiteral("ReadStartupSettings"),
            QStringLiteral("ClientType is not an integer, taken as 0: ") + ShownValue(clientType),
            LogError);
        LoginInfo.ClientType = 0;
    }
    LoginInfo.DefUIStyle = ReadString(QStringLiteral("SYSTEM"), QStringLiteral("UIStyle"),
                                      QStringLiteral("0")) == QStringLiteral("0");

    LoginInfo.SysVerCaption = BrandPrefix(LoginInfo.ClientType) + LoginInfo.SysVer + u'】';
    switch (LoginInfo.ClientType) {
        case 3:
        case 9:
        case 12:
        case 18:
            break;
        default:
            LoginInfo.ClientType = 0;
    }
}

TInstanceLock::TInstanceLock(const QString& sysPath)
    : lock_(
          std::make_unique<QLockFile>(withSlash(sysPath) + QStringLiteral("ZELK_Client3.2.lock"))) {
    // The lock lives as long as the process; only a dead holder makes it stale.
    lock_->setStaleLockTime(0);
}

bool TInstanceLock::acquire(bool restarted) {
    if (restarted) {
        QThread::msleep(200);
    }
    return lock_->tryLock(0);
}

void TStartUp::SeedNewFolder() {
    if (QFileInfo::exists(LoginInfo.SysPath + kConfigFile)) {
        return;
    }
    const QString dataFolder = InstalledDataFolder();
    if (dataFolder.isEmpty()) {
        return;
    }
    if (SeedInstallFolder(LoginInfo.SysPath, dataFolder)) {
        WriteLog(QStringLiteral("TStartUp.SeedNewFolder"),
                 QStringLiteral("new installation folder started from ") + dataFolder, LogInfo);
    } else {
        WriteLog(QStringLiteral("TStartUp.SeedNewFolder"),
                 QStringLiteral("the installed sample could not be copied whole from ") +
                     dataFolder + QStringLiteral(" to ") + LoginInfo.SysPath,
                 LogError);
    }
}

TStartUp::Result TStartUp::run(const QStringList& arguments, const QString& homeOption) {
    SetInstallFolder(ResolveInstallFolder(homeOption));
    try {
        ForceFolder(LoginInfo.SysPath);
    } catch (const EInOutError&) {
        return FolderUnusable;
    }
    instance_ = std::make_unique<TInstanceLock>(LoginInfo.SysPath);
    const bool restarted =
        !arguments.isEmpty() && arguments.front() == QLatin1String(kRestartArgument);
    if (!instance_->acquire(restarted)) {
        // A second instance ends silently: no message, no log line.
        instance_.reset();
        return AlreadyRunning;
    }
    SeedNewFolder();
    // The update's own ".bak" copies are removed by the program once an
    // interrupted update has been recovered (RemoveRecordedUpdateBackups);
    // any other ".bak" in the folder is an operator's and stays.
    ReadStartupSettings();
    return Admitted;
}

void KeepImageMemory() {
    // The largest threshold glibc accepts on 64-bit systems.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

void LimitOcrThreads(char** argv) {
    bool changed = false;
    for (const auto& [name, value] : {std::pair{"OMP_THREAD_LIMIT", "1"},
                                      std::pair{"OPENCV_IO_MAX_IMAGE_PIXELS", "60000000"}}) {
        if (std::getenv(name) == nullptr) {
            ::setenv(name, value, 1);
            changed = true;
        }
    }
    if (changed) {
        ::execv("/proc/self/exe", argv);
    }
}

}  // namespace tallisk
