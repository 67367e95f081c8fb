// What the scan progress window shows, without the window: the rows of the
// progress table from the platform's per-class and total answers, the
// missing students, and the texts around them.
#pragma once

#include "service/service_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallisk::ui {

struct TProgressRow {
    QString name, not_scan, to_be_re_scan, already_scan, row_num, proportion;
    bool total = false;  // the "合计" row
};

// The table's column titles, in column order.
QStringList ProgressColumnTitles();
inline constexpr int kProportionColumn = 5;
inline constexpr const char* kTotalRowName =
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmScanProgress", "合计");

// One row per class entry in the order received, then the "合计" row when the
// total answer holds exactly one entry. An answer that is missing or not "00"
// contributes no rows.
QList<TProgressRow> ProgressRows(const std::optional<ReturnScanInfo>& classes,
                                 const std::optional<ReturnScanInfo>& total);
// The row's cells in column order.
QStringList ProgressCells(const TProgressRow& row);

// The proportion text as a percentage within 0..100 ("37.50", "37.5%");
// 0 for text that is not a number.
double ProportionPercent(const QString& proportion);
// The text drawn on the proportion's bar.
QString ProportionText(const QString& proportion);

struct TMissingStudentRow {
    QString number;  // 1-based sequence number
    QString userName, studentNumber, className;
};

QStringList MissingStudentColumnTitles();
// One row per student in the order received; nothing when the answer is
// missing or not "00" (an accepted answer may hold no student).
std::optional<QList<TMissingStudentRow>> MissingStudentRows(
    const std::optional<ReturnStudentInfo>& answer);
QStringList MissingStudentCells(const TMissingStudentRow& row);
// "未扫描试卷学生（共n人）"
QString MissingStudentsCaption(int count);
inline constexpr const char* kMissingStudentsTitle =
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmScanProgress", "未扫描试卷学生");

// "exam 【course】"
QString ScanProgressHeader(const QString& examName, const QString& courseName);
// The window opens only when all four texts are given.
bool ScanProgressRequestComplete(const QString& examId, const QString& examName,
                                 const QString& courseName, const QString& courseId);

}  // namespace tallisk::ui
