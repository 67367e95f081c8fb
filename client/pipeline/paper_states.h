// The paper states: a three-digit code, "-" and fixed words, sometimes with a
// further text after them. 1xx come from detection, 2xx from upload; a state
// starting "100-" or "200-" is a good one.
#pragma once

#include <QString>

namespace tallisk::PaperStates {

inline constexpr const char* kWaitingDetection = "101-等待识别";
inline constexpr const char* kRecognised = "100-识别成功";
inline constexpr const char* kConfirmed = "100-人工已确定";
inline constexpr const char* kFrontMissing = "102-正面图像不存在";
inline constexpr const char* kBackMissing = "103-反面图像不存在";
inline constexpr const char* kNoPaperCode = "104-识别试卷二维码异常";
inline constexpr const char* kNoLabelModel = "105-获取试卷模板失败";
inline constexpr const char* kNoTemplate = "106-平台无JSON数据";
inline constexpr const char* kAdmissionAnomaly = "107-准考证有异常";
inline constexpr const char* kNoExamCourse = "110-获取考试项目科目ID失败";
inline constexpr const char* kDetectRowMissing = "111-在数据库没有找到图像ID";
inline constexpr const char* kDetectBatchMissing = "111-在数据库没有找到扫描批次ID";
inline constexpr const char* kTooManyUnfilled = "112-答案*号数量过多，需人工确定";
inline constexpr const char* kRecognitionProblem = "113-反面图像";
inline constexpr const char* kSuspectMatching = "114-可疑试卷,识别匹配度%1<阈值%2";
inline constexpr const char* kTitleDownloadFailed = "115-下载试卷匹配图像失败";
inline constexpr const char* kTitleFileMissing = "115-本地试卷匹配图像不存在";
// Read without fault, but some marks lie between the sheet's clean marks and
// its blank bubbles. The state carries TScanPaper::DoubtItems in brackets, so
// the stored row keeps them: "116-存在可疑填涂，需人工确定(3,17,Z2)".
inline constexpr const char* kDoubtfulMarks = "116-存在可疑填涂，需人工确定";
inline constexpr const char* kDoubtfulMarksWithItems = "116-存在可疑填涂，需人工确定(%1)";
// Read without fault, but the sheet's paper code is not the chosen paper's
// (the stack may belong to another course): "117-试卷与所选试卷不符(code)".
inline constexpr const char* kOtherPaper = "117-试卷与所选试卷不符(%1)";
// Read without fault, but a sheet of this paper with the same admission number
// was uploaded already (the stack scanned twice): the earlier batch in brackets.
inline constexpr const char* kStudentUploaded = "118-该考生本试卷已上传，需人工确定(%1)";
inline constexpr const char* kDetectFlowError = "199-识别流程发生异常";
inline constexpr const char* kDetectErrorPrefix = "199-";

inline constexpr const char* kWaitingUpload = "201-等待上传";
inline constexpr const char* kWaitingUploadResult = "201-等待上传(%1)";
inline constexpr const char* kUploaded = "200-上传成功";
inline constexpr const char* kAdmissionUpdated = "200-准考证号更新成功";
inline constexpr const char* kWithdrawn = "200-撤销成功";
inline constexpr const char* kFrontLost = "202-正面图像丢失";
inline constexpr const char* kBackLost = "203-反面图像丢失";
inline constexpr const char* kNoUploadPath = "204-获取上传试卷路径失败";
inline constexpr const char* kFrontUploadFailed = "205-正面图像上传失败";
inline constexpr const char* kBackUploadFailed = "206-反面图像上传失败";
inline constexpr const char* kPlatformRefusedPrefix = "208-";
inline constexpr const char* kUploadRowMissing = "209-在数据集没有找到图像ID";
inline constexpr const char* kUploadBatchMissing = "209-在数据库没有找到扫描批次ID";
inline constexpr const char* kNoPlatformAnswer = "210-上传成绩参数异常";
inline constexpr const char* kUploadFlowError = "299-上传流程发生异常";

// A state the operator need not look at.
inline bool IsGoodState(const QString& state) {
    return state.startsWith(QLatin1String("100-")) || state.startsWith(QLatin1String("200-"));
}

// The doubtful items a "116-" state carries ("3,17,Z2"); empty for any other state.
inline QString DoubtItemsOfState(const QString& state) {
    const QString prefix = QString::fromUtf8(kDoubtfulMarks) + u'(';
    if (!state.startsWith(prefix) || !state.endsWith(u')')) {
        return {};
    }
    return state.mid(prefix.size(), state.size() - prefix.size() - 1);
}

}  // namespace tallisk::PaperStates
