/*
 * Translates the fixed words of a stored "NNN-words" state for display and keeps the code and
 * whatever follows those words exactly as stored. The suspect state is matched by a pattern so its
 * two numbers can be put back into the translated text. Every other state is matched by the
 * longest known beginning from a table of words marked for translation; an unknown text is
 * returned unchanged.
 */
#include "common/paper_state_text.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <array>

namespace tallisk::ui {

namespace {

// Must equal the context in the QT_TRANSLATE_NOOP marks, or the lookup finds no translation.
constexpr const char* kContext = "PaperState";

// The fixed words of every state (client/pipeline/paper_states.h); the
// longest that begins a stored state's words is translated.
constexpr std::array kStateWords = {
    QT_TRANSLATE_NOOP("PaperState", "等待识别"),
    QT_TRANSLATE_NOOP("PaperState", "识别成功"),
    QT_TRANSLATE_NOOP("PaperState", "人工已确定"),
    QT_TRANSLATE_NOOP("PaperState", "正面图像不存在"),
    QT_TRANSLATE_NOOP("PaperState", "反面图像不存在"),
    QT_TRANSLATE_NOOP("PaperState", "识别试卷二维码异常"),
    QT_TRANSLATE_NOOP("PaperState", "获取试卷模板失败"),
    QT_TRANSLATE_NOOP("PaperState", "平台无JSON数据"),
    QT_TRANSLATE_NOOP("PaperState", "准考证有异常"),
    QT_TRANSLATE_NOOP("PaperState", "获取考试项目科目ID失败"),
    QT_TRANSLATE_NOOP("PaperState", "在数据库没有找到图像ID"),
    QT_TRANSLATE_NOOP("PaperState", "在数据库没有找到扫描批次ID"),
    QT_TRANSLATE_NOOP("PaperState", "答案*号数量过多，需人工确定"),
    QT_TRANSLATE_NOOP("PaperState", "反面图像"),
    QT_TRANSLATE_NOOP("PaperState", "下载试卷匹配图像失败"),
    QT_TRANSLATE_NOOP("PaperState", "本地试卷匹配图像不存在"),
    QT_TRANSLATE_NOOP("PaperState", "存在可疑填涂，需人工确定"),
    QT_TRANSLATE_NOOP("PaperState", "识别流程发生异常"),
    QT_TRANSLATE_NOOP("PaperState", "等待上传"),
    QT_TRANSLATE_NOOP("PaperState", "上传成功"),
    QT_TRANSLATE_NOOP("PaperState", "准考证号更新成功"),
    QT_TRANSLATE_NOOP("PaperState", "撤销成功"),
    QT_TRANSLATE_NOOP("PaperState", "正面图像丢失"),
    QT_TRANSLATE_NOOP("PaperState", "反面图像丢失"),
    QT_TRANSLATE_NOOP("PaperState", "获取上传试卷路径失败"),
    QT_TRANSLATE_NOOP("PaperState", "正面图像上传失败"),
    QT_TRANSLATE_NOOP("PaperState", "反面图像上传失败"),
    QT_TRANSLATE_NOOP("PaperState", "在数据集没有找到图像ID"),
    QT_TRANSLATE_NOOP("PaperState", "上传成绩参数异常"),
    QT_TRANSLATE_NOOP("PaperState", "上传流程发生异常"),
};

}  // namespace

QString DisplayedState(const QString& stored) {
    const qsizetype dash = stored.indexOf(u'-');
    // Only a dash at index 3, as in "101-…", marks a coded state; a text with the dash elsewhere
    // or none at all is returned as it is.
    if (dash != 3) {
        return stored;
    }
    // The code keeps its dash, so "101-等待识别" splits into "101-" and "等待识别".
    const QString code = stored.left(4);
    const QString words = stored.mid(4);
    // "114-可疑试卷,识别匹配度%1<阈值%2": the numbers sit inside the words.
    static const QRegularExpression suspect(QStringLiteral("^可疑试卷,识别匹配度(.*)<阈值(.*)$"));
    const QRegularExpressionMatch match = suspect.match(words);
    if (match.hasMatch()) {
        return code + QCoreApplication::translate("PaperState", "可疑试卷,识别匹配度%1<阈值%2")
                          .arg(match.captured(1), match.captured(2));
    }
    // The longest match wins: both "反面图像" and "反面图像不存在" begin "反面图像不存在…", and the longer one is
    // taken so the whole phrase is translated.
    const char* best = nullptr;
    qsizetype bestSize = 0;
    for (const char* candidate : kStateWords) {
        const QString fixed = QString::fromUtf8(candidate);
        if (fixed.size() > bestSize && words.startsWith(fixed)) {
            best = candidate;
            bestSize = fixed.size();
        }
    }
    if (best == nullptr) {
        return stored;  // an engine's or the platform's own message
    }
    // The tail after the matched words, such as the bracketed items, is appended untranslated.
    return code + QCoreApplication::translate(kContext, best) + words.mid(bestSize);
}

}  // namespace tallisk::ui
