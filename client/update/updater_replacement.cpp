/*
 * StartUpdater launches the updater detached and writes its process id into the download folder.
 * FinishUpdaterReplacement, run when the updater restarts the client, reads that id back and stops
 * the process only if /proc shows it still runs the updater. It then checks the staged updater
 * copy against the update list before replacing the installed one, keeping a backup. Deleting the
 * download folder at the end also clears the record.
 */
#include "update/updater_replacement.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "update/update_backups.h"
#include "update/update_installer.h"
#include "update/update_list.h"
#include "update/update_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <system_error>

#include <csignal>

#include <sys/types.h>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

QString downloadFolder(const QString& folder) {
    return folder + QLatin1String(kUpdateDownloadFolder);
}

QString recordFile(const QString& folder) {
    return downloadFolder(folder) + QLatin1String(kUpdaterProcessRecord);
}

// True while `pid` runs the updater: as its executable or, for a script,
// as the file its interpreter was given. A recorded id that the system has
// since given to another program does not match.
bool runsUpdater(pid_t pid, const QString& updater) {
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    std::error_code error;
    // The error_code overload does not throw, so a missing or unreadable /proc entry only returns
    // false.
    const fs::path exe = fs::read_symlink((proc + QStringLiteral("exe")).toStdString(), error);
    if (error) {
        return false;  // gone, or a zombie that no longer runs anything
    }
    if (QString::fromStdString(exe.string()) == updater) {
        return true;
    }
    QFile cmdline(proc + QStringLiteral("cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> words = cmdline.readAll().split('\0');
    // The words of cmdline are separated by NUL, so a script run as "/bin/sh\0/opt/app/Brevald\0"
    // matches on its second word; the trailing empty word gives an empty path, which never equals
    // the non-empty updater path.
    for (qsizetype i = 0; i < words.size() && i < 3; ++i) {
        if (QFileInfo(QString::fromUtf8(words[i])).canonicalFilePath() == updater) {
            return true;
        }
    }
    return false;
}

bool stopRecordedUpdater(const QString& folder) {
    QFile record(recordFile(folder));
    if (!record.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool ok = false;
    const qint64 pid = record.readAll().trimmed().toLongLong(&ok);
    const QString updater = QFileInfo(folder + QLatin1String(kUpdaterProgram)).canonicalFilePath();
    // Ids of 1 or below are rejected because kill signals a process group, every process or init
    // for them. A missing updater file gives an empty path and stops nothing.
    if (!ok || pid <= 1 || updater.isEmpty() || !runsUpdater(static_cast<pid_t>(pid), updater)) {
        return false;
    }
    qCInfo(lcUpdate) << "stopping the updater, process" << pid;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Polls every 50 ms for up to 3000 ms, at most 60 checks, before ending the process with
    // SIGKILL.
    for (int waited = 0; waited < 3000 && runsUpdater(static_cast<pid_t>(pid), updater);
         waited += 50) {
        QThread::msleep(50);
    }
    if (runsUpdater(static_cast<pid_t>(pid), updater)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // True once a matching process was signalled, whether or not it has ended yet.
    return true;
}

// Empty when the downloaded updater is the one the update list names.
QString checkDownloadedUpdater(const QString& folder, const QString& staged) {
    const QString path = QLatin1String(kUpdaterProgram);
    QFile list(downloadFolder(folder) + QLatin1String(kUpdateListName));
    if (!list.open(QIODevice::ReadOnly)) {
        return QStringLiteral("the update list is missing");
    }
    const auto parsed = ParseUpdateList(list.readAll());
    if (const auto* error = std::get_if<TUpdateListError>(&parsed)) {
        return error->message;
    }
    // The first entry with the updater's relative path decides; an empty result from
    // VerifyUpdateFile means the staged copy matches.
    for (const TUpdateEntry& entry : std::get<QList<TUpdateEntry>>(parsed)) {
        if (entry.path == path) {
            return VerifyUpdateFile(entry, staged);
        }
    }
    return QStringLiteral("the update list does not name ") + path;
}

}  // namespace

std::optional<qint64> StartUpdater(const QString& folder, const QStringList& arguments) {
    qint64 pid = 0;
    if (!QProcess::startDetached(folder + QLatin1String(kUpdaterProgram), arguments, folder,
                                 &pid)) {
        return std::nullopt;
    }
    // Creates the folder for the record; a record that cannot be written is skipped, and the id is
    // still returned.
    ForceFolder(downloadFolder(folder));
    QFile record(recordFile(folder));
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        record.write(QByteArray::number(pid) + '\n');
    }
    return pid;
}

TUpdaterReplacement FinishUpdaterReplacement(const QString& folder) {
    TUpdaterReplacement result;
    result.stopped = stopRecordedUpdater(folder);
    const QString staged = downloadFolder(folder) + QLatin1String(kUpdaterProgram);
    // Without a staged copy, error stays empty and replaced stays false.
    if (QFileInfo::exists(staged)) {
        result.error = checkDownloadedUpdater(folder, staged);
        if (result.error.isEmpty()) {
            // No journal is given, so a pass cut short here is not undone at the next start.
            TFileReplacement replacement(folder, downloadFolder(folder));
            result.replaced = replacement.Replace(QLatin1String(kUpdaterProgram), result.error);
            if (result.replaced) {
                // Backups are recorded only after a successful replace.
                RecordUpdateBackups(folder, replacement.Backups());
            }
        }
        if (!result.error.isEmpty()) {
            WriteLog(QStringLiteral("TfrmLogin.FormCreate"),
                     QStringLiteral("更新程序未替换：") + result.error, LogError);
        }
    }
    // Deleted whether or not the replacement succeeded, which also removes the process record and
    // any rejected copy.
    DeleteFolder(downloadFolder(folder));
    qCInfo(lcUpdate) << "updater replacement: stopped" << result.stopped << "replaced"
                     << result.replaced;
    return result;
}

void FinishUpdaterReplacementIfAsked(const QString& folder, const QStringList& arguments) {
    // Only the first argument is checked, after trimming, so " 1" also triggers the replacement.
    if (!arguments.isEmpty() &&
        arguments.front().trimmed() == QLatin1String(kUpdaterDoneArgument)) {
        FinishUpdaterReplacement(folder);
    }
}

}  // namespace tallisk
