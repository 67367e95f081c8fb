/*
 * Turns the platform's scan-info and missing-student answers into the rows and cell texts of the
 * scan progress window, along with its column titles, header, caption and proportion text and
 * percent. An answer counts only when its result code is exactly "00"; a refused or absent answer
 * adds no rows rather than failing. Titles are translated in the scan progress window's context.
 */
#include "housekeeping/scan_progress_rows.h"

#include <QCoreApplication>

#include <QtGlobal>

namespace tallisk::ui {

namespace {

bool Accepted(const ReturnBase& answer) {
    return answer.result == QLatin1String("00");
}

TProgressRow RowOf(const ScanInfoBean& bean) {
    // Copies the bean's texts as they come, unparsed; the final false marks a class row, not the
    // total.
    return {bean.name,       bean.not_scan, bean.to_be_re_scan, bean.already_scan, bean.row_num,
            bean.proportion, false};
}

}  // namespace

QStringList ProgressColumnTitles() {
    return {QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "名称"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "未扫描数量"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "待重扫数量"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "已扫描数量"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "扫描总数"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "扫描占比")};
}

QList<TProgressRow> ProgressRows(const std::optional<ReturnScanInfo>& classes,
                                 const std::optional<ReturnScanInfo>& total) {
    QList<TProgressRow> rows;
    // Class rows come first in the answer's order; a refused class answer still lets an accepted
    // total through, and the reverse.
    if (classes && Accepted(*classes)) {
        for (const ScanInfoBean& bean : classes->scanInfoBeans) {
            rows.append(RowOf(bean));
        }
    }
    // A total of several entries cannot be told apart from a class list.
    if (total && Accepted(*total) && total->scanInfoBeans.size() == 1) {
        // The total keeps the bean's numbers, but its name is replaced by the translated total
        // name.
        TProgressRow row = RowOf(total->scanInfoBeans.front());
        row.name = QCoreApplication::translate("tallisk::ui::TfrmScanProgress", kTotalRowName);
        row.total = true;
        rows.append(row);
    }
    return rows;
}

QStringList ProgressCells(const TProgressRow& row) {
    return {row.name,         row.not_scan, row.to_be_re_scan,
            row.already_scan, row.row_num,  row.proportion};
}

double ProportionPercent(const QString& proportion) {
    // Trims, drops one trailing percent sign, trims again, then clamps to 0..100: " 12.5 % " gives
    // 12.5, "150%" gives 100, and text that is not a number, the empty one included, gives 0.
    QString text = proportion.trimmed();
    if (text.endsWith(u'%')) {
        text.chop(1);
    }
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? qBound(0.0, value, 100.0) : 0.0;
}

QString ProportionText(const QString& proportion) {
    const QString text = proportion.trimmed();
    // An empty value stays empty rather than becoming a lone "%"; "40" gives "40%" and "40%" stays
    // as it is.
    if (text.isEmpty() || text.endsWith(u'%')) {
        return text;
    }
    return text + u'%';
}

QStringList MissingStudentColumnTitles() {
    return {QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "序号"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "姓名"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "学籍号"),
            QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "班级")};
}

std::optional<QList<TMissingStudentRow>> MissingStudentRows(
    const std::optional<ReturnStudentInfo>& answer) {
    // A refused answer gives nullopt, unlike an accepted empty list, so the window keeps the bare
    // title instead of a count of zero.
    if (!answer || !Accepted(*answer)) {
        return std::nullopt;
    }
    QList<TMissingStudentRow> rows;
    for (const StudentInfoBean& student : answer->studentInfoArr) {
        // Numbers run from 1 in the answer's order, since rows.size() is read before each append.
        rows.append({QString::number(rows.size() + 1), student.userName, student.studentNumber,
                     student.className});
    }
    return rows;
}

QStringList MissingStudentCells(const TMissingStudentRow& row) {
    return {row.number, row.userName, row.studentNumber, row.className};
}

QString MissingStudentsCaption(int count) {
    return QCoreApplication::translate("tallisk::ui::TfrmScanProgress", "未扫描试卷学生（共%1人）")
        .arg(count);
}

QString ScanProgressHeader(const QString& examName, const QString& courseName) {
    return QStringLiteral("%1 【%2】").arg(examName, courseName);
}

bool ScanProgressRequestComplete(const QString& examId, const QString& examName,
                                 const QString& courseName, const QString& courseId) {
    // Only emptiness is tested, so an id of blanks counts as filled, and the exam type is not
    // checked at all.
    return !examId.isEmpty() && !examName.isEmpty() && !courseName.isEmpty() && !courseId.isEmpty();
}

}  // namespace tallisk::ui
