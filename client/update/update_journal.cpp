#include "update/update_journal.h"

#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "update/update_list.h"
#include "update/update_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

constexpr const char* kJournalFile = "journal.txt";

fs::path toPath(const QString& text) {
    return fs::path(text.toStdString());
}

bool present(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

}  // namespace

TReplacementJournal::TReplacementJournal(QString folder)
    : folder_(std::move(folder)), journal_(folder_ + QLatin1String(kUpdateJournalFolder)) {}

bool TReplacementJournal::Note(const QString& path, bool hadOriginal, QString& error) {
    const auto fail = [&](const QString& why) {
        error = QCoreApplication::translate("tallisk::ui::TfrmUpdate", "写入更新日志失败：") + why;
        return false;
    };
    std::error_code code;
    if (hadOriginal) {
        const fs::path kept = toPath(journal_ + QStringLiteral("files/") + path);
        fs::create_directories(kept.parent_path(), code);
        fs::remove(kept, code);
        fs::create_hard_link(toPath(folder_ + path), kept, code);
        if (code) {
            fs::copy_file(toPath(folder_ + path), kept, code);
        }
        if (code) {
            return fail(folder_ + path);
        }
    }
    fs::create_directories(toPath(journal_), code);
    QFile file(journal_ + QLatin1String(kJournalFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write((hadOriginal ? "1 " : "0 ") + path.toUtf8() + '\n') < 0 || !file.flush() ||
        ::fsync(file.handle()) != 0) {
        return fail(file.fileName());
    }
    return true;
}

void TReplacementJournal::Close() {
    std::error_code code;
    fs::remove_all(toPath(journal_), code);
}

int RecoverInterruptedUpdate(const QString& folder) {
    const QString journal = folder + QLatin1String(kUpdateJournalFolder);
    QFile file(journal + QLatin1String(kJournalFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    int undone = 0;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = QString::fromUtf8(*line);
        const QString path = CleanUpdatePath(text.mid(2));
        if (text.size() < 3 || path.isEmpty() || !StaysInsideFolder(folder, path)) {
            continue;
        }
        const fs::path target = toPath(folder + path);
        std::error_code code;
        fs::remove(toPath(folder + path + QStringLiteral(".new")), code);
        if (text.startsWith(QStringLiteral("1 "))) {
            const fs::path kept = toPath(journal + QStringLiteral("files/") + path);
            if (present(kept)) {
                fs::rename(kept, target, code);
                undone += code ? 0 : 1;
            }
        } else if (present(target) && !fs::is_directory(fs::symlink_status(target, code))) {
            fs::remove(target, code);
            undone += code ? 0 : 1;
        }
    }
    std::error_code code;
    fs::remove_all(toPath(journal), code);
    WriteLog(QStringLiteral("TfrmUpdate.Recover"),
             QStringLiteral("上次更新未完成，已恢复%1个文件").arg(undone), LogError);
    qCWarning(lcUpdate) << "an update cut short was undone:" << undone << "files";
    return undone;
}

}  // namespace tallisk
