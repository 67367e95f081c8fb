// Texts of the main window built from counts, without the window: the exit
// question and the status bar's version panel.
#pragma once

#include "scan/history_cleanup.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace tallisk::ui {

// "确认退出系统吗？", then the tasks still queued and the stored sheets not
// uploaded yet, each line only when it has something to say.
inline QString ExitQuestion(int detectQty, int uploadQty, const TUnfinishedSheets& stored) {
    QStringList lines{QCoreApplication::translate("tallisk::ui::TfrmMain", "确认退出系统吗？")};
    QStringList queued;
    if (detectQty > 0) {
        queued.append(
            QCoreApplication::translate("tallisk::ui::TfrmMain", "待识别：%1").arg(detectQty));
    }
    if (uploadQty > 0) {
        queued.append(
            QCoreApplication::translate("tallisk::ui::TfrmMain", "待上传：%1").arg(uploadQty));
    }
    if (!queued.isEmpty()) {
        lines.append(queued.join(QStringLiteral("  ")));
    }
    if (stored.total() > 0) {
        lines.append(QCoreApplication::translate(
                         "tallisk::ui::TfrmMain",
                         "尚未上传的试卷：待审核 %1 张，等待识别或上传 %2 张，失败 %3 张。"
                         "退出后保留，下次启动继续。")
                         .arg(stored.held)
                         .arg(stored.waiting)
                         .arg(stored.failed));
    }
    return lines.join(u'\n');
}

// The version panel beside the maker's link: the caption without the maker's
// name when the link already shows it ("Mirvo【V3.2.01】" -> "【V3.2.01】"),
// the version's brackets written as the windows' language writes them (the
// caption the platform gets keeps the designed ones).
inline QString VersionPanelText(const QString& makerName, const QString& caption, bool makerShown) {
    QString text = caption;
    if (makerShown && !makerName.isEmpty() && caption.startsWith(makerName)) {
        text = caption.mid(makerName.size()).trimmed();
    }
    const qsizetype open = text.indexOf(u'【');
    if (open >= 0 && text.endsWith(u'】')) {
        return text.left(open) + QCoreApplication::translate("tallisk::ui::TfrmMain", "【%1】")
                                     .arg(text.mid(open + 1, text.size() - open - 2));
    }
    return text;
}

}  // namespace tallisk::ui
