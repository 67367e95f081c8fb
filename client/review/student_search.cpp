#include "review/student_search.h"

#include "foundation/common.h"
#include "foundation/settings.h"
#include "objectstore/oss_files.h"
#include "service/web_service.h"

#include <QDir>

#include <algorithm>

namespace tallisk {

namespace {

bool IsOk(const ReturnBase& answer) {
    return answer.result == QLatin1String("00");
}

// The uploaded check of one student for the paper.
void CheckUploaded(TWebServiceClass& service, const TScanPaper& paper, TStudentRow& row) {
    const std::optional<StudentInfoBean> answer =
        paper.ExamType == ExamTypes::Exam_Unit
            ? service.getStudentByNumber(row.number, paper.PaperQcode)
            : service.getStudentByNumberUnified(row.number,
                                                QString::number(static_cast<int>(paper.ExamType)),
                                                paper.ExamCourseID);
    if (!answer || !IsOk(*answer) || answer->scorePicUrl.trimmed().isEmpty()) {
        return;
    }
    const QStringList paths = answer->scorePicUrl.split(u';');
    row.uploaded = true;
    row.frontPath = paths.value(0).trimmed();
    row.backPath = paths.value(1).trimmed();
}

}  // namespace

TSearchKey ClassifySearchKey(const QString& key) {
    const QString text = key.trimmed();
    if (text.isEmpty() || text.contains(u'?') || text.contains(u'a') || text.contains(u'b')) {
        return TSearchKey::Ignored;
    }
    const bool name =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 127; });
    return name ? TSearchKey::Name : TSearchKey::Number;
}

QString InvalidNumberMessage(const QString& number) {
    if (number.isEmpty() || number.contains(u'?') || number.contains(u'a') ||
        number.contains(u'b')) {
        return number + QStringLiteral(" 不是有效的准考证号！");
    }
    return {};
}

std::optional<QList<TStudentRow>> SearchStudents(TWebServiceClass& service, const TScanPaper& paper,
                                                 const QString& key) {
    const QString text = key.trimmed();
    const TSearchKey kind = ClassifySearchKey(text);
    if (kind == TSearchKey::Ignored) {
        return std::nullopt;
    }
    const QString name = kind == TSearchKey::Name ? text : QString();
    const QString number = kind == TSearchKey::Number ? text : QString();
    const std::optional<ReturnStudentInfo> answer =
        paper.ExamType == ExamTypes::Exam_Unified
            ? service.getStudentInfoUnified(name, number, paper.ExamCourseID)
            : service.getSingleStudentInfo(name, number);
    if (!answer || !IsOk(*answer)) {
        return std::nullopt;
    }
    QList<TStudentRow> rows;
    for (const StudentInfoBean& student : answer->studentInfoArr) {
        TStudentRow row;
        row.number = student.studentNumber;
        row.name = student.userName;
        row.className = student.className;
        CheckUploaded(service, paper, row);
        rows.append(row);
    }
    return rows;
}

void MergeStudentRows(QList<TStudentRow>& list, const QList<TStudentRow>& found) {
    for (const TStudentRow& row : found) {
        list.removeIf([&](const TStudentRow& old) {
            return old.number.compare(row.number, Qt::CaseInsensitive) == 0;
        });
        list.append(row);
    }
}

bool IsOtherUploadedSheet(const TScanPaper& paper, const TStudentRow& row) {
    return row.uploaded && row.number.compare(paper.StudentNumber, Qt::CaseInsensitive) == 0 &&
           FileNameOf(paper.ImagePathA) != LastPathSegment(row.frontPath);
}

QString ScoreImageBase() {
    QString base = ReadString(QStringLiteral("OSS"), QStringLiteral("ScoreImageUrl"), QString());
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

QString UploadedImageAddress(const QString& path) {
    return path.isEmpty() ? QString() : ScoreImageBase() + path;
}

TScanPaper RenumberTask(const TScanPaper& paper, const QString& currentNumber,
                        const QString& newNumber, const QString& uploadedFrontPath) {
    TScanPaper task;
    task.PaperQcode = paper.PaperQcode;
    task.StudentNumber = currentNumber;
    task.replaceNumber = newNumber;
    task.ExamType = paper.ExamType;
    task.ExamCourseID = paper.ExamCourseID;
    task.ImagePathA =
        uploadedFrontPath.startsWith(u'/') ? uploadedFrontPath.mid(1) : uploadedFrontPath;
    task.IsUpdate = 2;
    return task;
}

QString FetchUploadedImage(const QString& path, const QString& folder) {
    const QString name = FileNameOf(path);
    // The name becomes a local file: nothing that could leave the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return {};
    }
    QString objectFolder = path.left(path.size() - name.size());
    while (objectFolder.startsWith(u'/')) {
        objectFolder.remove(0, 1);
    }
    const QString local = QDir(folder).filePath(name);
    return AliOssGetFile(objectFolder, local) ? local : QString();
}

}  // namespace tallisk
