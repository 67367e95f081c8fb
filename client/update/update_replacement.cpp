#include "update/update_replacement.h"

#include "foundation/log_categories.h"
#include "update/update_journal.h"

#include <QCoreApplication>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

fs::path toPath(const QString& text) {
    return fs::path(text.toStdString());
}

bool present(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A program arrives without its mode: the first bytes tell a program from data.
bool looksExecutable(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = in.read(4);
    return head == QByteArray(
                       "\x7f"
                       "ELF",
                       4) ||
           head.startsWith("#!");
}

fs::perms newFilePermissions(const QString& staged) {
    fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read;
    if (looksExecutable(staged)) {
        perms |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    }
    return perms;
}

QString systemText(const std::error_code& error) {
    return QString::fromLocal8Bit(error.message().c_str());
}

}  // namespace

TFileReplacement::TFileReplacement(QString folder, QString stagingFolder,
                                   TReplacementJournal* journal)
    : folder_(std::move(folder)), stagingFolder_(std::move(stagingFolder)), journal_(journal) {}

bool TFileReplacement::Replace(const QString& path, QString& error) {
    const QString targetText = folder_ + path;
    const fs::path target = toPath(targetText);
    const fs::path backup = toPath(targetText + QStringLiteral(".bak"));
    const fs::path temporary = toPath(targetText + QStringLiteral(".new"));
    const QString staged = stagingFolder_ + path;
    const auto fail = [&](const QString& what, const std::error_code& code) {
        error = what + targetText + QStringLiteral(" (") + systemText(code) + u')';
        qCWarning(lcUpdate) << "replacing" << path << "failed:" << error;
        return false;
    };

    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    if (code) {
        return fail(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "创建文件夹失败："),
                    code);
    }
    if (fs::is_directory(fs::symlink_status(target, code))) {
        return fail(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "目标是文件夹："),
                    std::make_error_code(std::errc::is_a_directory));
    }
    // The new file is written beside the target first, so that the rename
    // that puts it in place cannot be left half done.
    fs::remove(temporary, code);
    fs::copy_file(toPath(staged), temporary, code);
    if (code) {
        return fail(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "复制文件失败："), code);
    }
    const bool hadOriginal = present(target);
    fs::perms perms = newFilePermissions(staged);
    if (hadOriginal) {
        const fs::file_status status = fs::status(target, code);
        if (!code && fs::is_regular_file(status)) {
            perms = status.permissions();
        }
    }
    fs::permissions(temporary, perms, code);
    if (code) {
        fs::remove(temporary, code);
        return fail(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "设置文件权限失败："),
                    code);
    }
    if (journal_ != nullptr && !journal_->Note(path, hadOriginal, error)) {
        fs::remove(temporary, code);
        qCWarning(lcUpdate) << "replacing" << path << "failed:" << error;
        return false;
    }
    if (present(backup)) {
        fs::remove(backup, code);
        if (code) {
            fs::remove(temporary, code);
            return fail(
                QCoreApplication::translate("tallisk::ui::TfrmUpdate", "删除备份文件失败："), code);
        }
    }
    if (hadOriginal) {
        fs::rename(target, backup, code);
        if (code) {
            fs::remove(temporary, code);
            return fail(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "备份文件失败："),
                        code);
        }
    }
    fs::rename(temporary, target, code);
    if (code) {
        std::error_code undo;
        fs::remove(temporary, undo);
        if (hadOriginal) {
            fs::rename(backup, target, undo);
        }
        return fail(QCoreApplication::translate("tallisk::ui::TfrmUpdate", "替换文件失败："), code);
    }
    done_ << TDone{targetText, targetText + QStringLiteral(".bak"), hadOriginal};
    qCDebug(lcUpdate) << "replaced" << path << (hadOriginal ? "(old copy kept as .bak)" : "(new)");
    return true;
}

void TFileReplacement::RollBack() {
    while (!done_.isEmpty()) {
        const TDone step = done_.takeLast();
        std::error_code code;
        if (step.hadOriginal) {
            fs::rename(toPath(step.backup), toPath(step.target), code);
        } else {
            fs::remove(toPath(step.target), code);
        }
        if (code) {
            qCCritical(lcUpdate) << "could not put back" << step.target << ":" << systemText(code);
        } else {
            qCInfo(lcUpdate) << "put back" << step.target;
        }
    }
}

QStringList TFileReplacement::Backups() const {
    QStringList backups;
    for (const TDone& step : done_) {
        if (step.hadOriginal) {
            backups << step.backup.mid(folder_.size());
        }
    }
    return backups;
}

}  // namespace tallisk
