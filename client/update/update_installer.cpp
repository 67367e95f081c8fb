#include "update/update_installer.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "foundation/settings.h"
#include "objectstore/oss_files.h"
#include "update/update_backups.h"
#include "update/update_journal.h"
#include "update/update_list.h"
#include "update/update_paths.h"
#include "update/update_replacement.h"
#include "update/update_rules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tallisk {

namespace {

class TRun {
  public:
    TRun(const TUpdateJob& job, const TUpdateObserver& observer)
        : job_(job),
          observer_(observer),
          downloads_(job.folder + QLatin1String(kUpdateDownloadFolder)) {}

    TUpdateResult Execute();

  private:
    void Message(const QString& text) const {
        qCInfo(lcUpdate).noquote() << text;
        if (observer_.message) {
            observer_.message(text);
        }
    }
    bool Fetch(const QString& localFile) const {
        if (job_.fetch) {
            return job_.fetch(localFile);
        }
        return AliOssGetFile(QLatin1String(kOssUpdateFolder), localFile);
    }

    const TUpdateJob& job_;
    const TUpdateObserver& observer_;
    const QString downloads_;
};

TUpdateResult failed(const QString& error) {
    return {TUpdateOutcome::Failed, error};
}

}  // namespace

QString VerifyUpdateFile(const TUpdateEntry& entry, const QString& staged) {
    const QString failure =
        QCoreApplication::translate("tallisk::ui::TfrmUpdate", "核验文件失败：") + entry.path;
    const qint64 size = InstalledFileSize(staged);
    if (size != entry.size) {
        qCWarning(lcUpdate) << entry.path << "has" << size << "bytes, listed" << entry.size;
        return failure;
    }
    QFile file(staged);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return failure;
    }
    if (hash.result() != entry.sha256) {
        qCWarning(lcUpdate) << entry.path << "has SHA-256" << hash.result().toHex() << "listed"
                            << entry.sha256.toHex();
        return failure;
    }
    return QString();
}

namespace {

TUpdateResult TRun::Execute() {
    ForceFolder(downloads_);

    // A list left by an earlier run must not stand in for a missing one.
    const QString listFile = downloads_ + QLatin1String(kUpdateListName);
    QFile::remove(listFile);
    Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "正在下载任务文件..."));
    Fetch(listFile);
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly)) {
        qCInfo(lcUpdate) << "no update list in the store";
        return {TUpdateOutcome::NoList, QString()};
    }
    auto parsed = ParseUpdateList(list.readAll());
    list.close();
    if (const auto* error = std::get_if<TUpdateListError>(&parsed)) {
        return failed(error->message);
    }
    const QList<TUpdateEntry> entries = std::get<QList<TUpdateEntry>>(std::move(parsed));
    if (entries.isEmpty()) {
        qCInfo(lcUpdate) << "the update list names no file";
        return {TUpdateOutcome::NoList, QString()};
    }

    Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "下载任务数量为%1...")
                .arg(entries.size()));
    if (observer_.started) {
        observer_.started(static_cast<int>(entries.size()));
    }
    // Every target and its download must stay inside the folder, links
    // followed, before a single file is fetched.
    for (const TUpdateEntry& entry : entries) {
        if (!StaysInsideFolder(job_.folder, entry.path) ||
            !StaysInsideFolder(job_.folder, QLatin1String(kUpdateDownloadFolder) + entry.path)) {
            return failed(QCoreApplication::translate("tallisk::ui::TfrmUpdate",
                                                      "文件路径不在安装文件夹内：") +
                          entry.path);
        }
    }

    QList<TUpdateEntry> fetched;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TUpdateEntry& entry = entries[i];
        // The bar counts the files done, so that a failure leaves it short.
        const auto done = [&] {
            if (observer_.progress) {
                observer_.progress(static_cast<int>(i + 1));
            }
        };
        const qint64 installed = InstalledFileSize(job_.folder + entry.path);
        const TFetchDecision decision =
            DecideFetch(entry, installed < 0 ? std::nullopt : std::optional<qint64>(installed),
                        job_.ownProgramName);
        if (decision != TFetchDecision::Fetch) {
            Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "跳过下载文件：%1...")
                        .arg(entry.path));
            done();
            continue;
        }
        Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "正在下载文件：%1...")
                    .arg(entry.path));
        const QString staged = downloads_ + entry.path;
        ForceFolder(QFileInfo(staged).path());
        QFile::remove(staged);
        Fetch(staged);
        const QString problem = VerifyUpdateFile(entry, staged);
        if (!problem.isEmpty()) {
            return failed(problem);
        }
        fetched << entry;
        done();
    }

    TReplacementJournal journal(job_.folder);
    TFileReplacement replacement(job_.folder, downloads_, &journal);
    for (const TUpdateEntry& entry : fetched) {
        Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "正在复制文件：%1...")
                    .arg(entry.path));
        QString error;
        if (!replacement.Replace(entry.path, error)) {
            replacement.RollBack();
            journal.Close();
            Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "已恢复更新前的文件"));
            return failed(error);
        }
    }
    if (!WriteString(QStringLiteral("VERSION"), QStringLiteral("MAIN"), job_.newVersion)) {
        replacement.RollBack();
        journal.Close();
        Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "已恢复更新前的文件"));
        return failed(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "写入版本号失败"));
    }
    journal.Close();
    RecordUpdateBackups(job_.folder, replacement.Backups());
    WriteLog(QStringLiteral("TfrmUpdate.HttpDownloadFile"),
             QStringLiteral("更新到版本%1：替换%2个文件").arg(job_.newVersion).arg(fetched.size()),
             LogInfo);
    Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "程序更新升级完成!"));
    Message(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "程序稍后重新启动!"));
    return {TUpdateOutcome::Installed, QString()};
}

}  // namespace

TUpdateResult RunUpdate(const TUpdateJob& job, const TUpdateObserver& observer) {
    TUpdateResult result;
    try {
        result = TRun(job, observer).Execute();
    } catch (const std::exception& error) {
        result = failed(QString::fromUtf8(error.what()));
    }
    if (result.outcome == TUpdateOutcome::Failed) {
        WriteLog(QStringLiteral("TfrmUpdate.HttpDownloadFile"), result.error, LogError);
    }
    return result;
}

}  // namespace tallisk
