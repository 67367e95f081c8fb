#include "pipeline/detect_task.h"

#include "foundation/codes.h"
#include "foundation/common.h"
#include "foundation/file_exchange.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "objectstore/oss_files.h"
#include "pipeline/paper_code.h"
#include "pipeline/paper_states.h"
#include "pipeline/reading_rework.h"
#include "store/data_module.h"

#include <bubblis.h>
#include <bubblis_doubt.h>
#include <cjson/cJSON.h>
#include <corvex.h>
#include <corvex_doubt.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tallisk {

namespace {

const QString kSource = QStringLiteral("TDetectObjJSON.BeginDetectPaper");

// The answer library writes its reading over the template in the caller's
// buffer and refuses a reading longer than the template text. Trailing
// blanks, which its JSON parser skips, give a reading of a small template
// room: a reading outgrows its template by at most the few short members it
// adds (status, message, admission number, absent and breach marks).
constexpr qsizetype kReadingRoom = 4096;

// Room for the doubt document: about 30 bytes per item and column.
constexpr int kDoubtRoom = 1 << 16;

float SecondsSince(const QElapsedTimer& clock) {
    return static_cast<float>(static_cast<double>(clock.nsecsElapsed()) / 1.0e9);
}

QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Ends the run with a state, logged with what it concerns.
void Stop(TScanPaper& paper, const char* state, const QString& subject) {
    paper.PaperState = QString::fromUtf8(state);
    WriteLog(kSource, paper.PaperState + u',' + subject, LogError);
}

int IntegerOf(const QJsonValue& value) {
    if (value.isDouble()) {
        return static_cast<int>(value.toDouble());
    }
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : 0;
}

// A turned copy of a page, beside it.
QString TurnedCopy(const QString& page) {
    const QFileInfo info(page);
    return info.absolutePath() + QStringLiteral("/.turned-") + info.fileName();
}

// The mark that both turned copies of a sheet are whole: from then on the
// turn is carried through, by the next detection if a crash cuts it short.
QString TurnMark(const QString& front) {
    return TurnedCopy(front) + QStringLiteral(".ready");
}

// Completes a turn that a crash cut short once its copies were whole, or
// drops the copies of one cut short before.
void FinishInterruptedTurn(const QString& front, const QString& back) {
    const QString mark = TurnMark(front);
    const bool ready = QFileInfo::exists(mark);
    for (const QString& page : {front, back}) {
        const QString copy = TurnedCopy(page);
        if (!QFileInfo::exists(copy)) {
            continue;
        }
        if (ready) {
            std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(page).constData());
            WriteLog(kSource, QStringLiteral("interrupted turn completed: ") + page, LogInfo);
        } else {
            QFile::remove(copy);
        }
    }
    QFile::remove(mark);
}

// Both pages turned together: each is turned in a copy beside it; once both
// copies are whole a mark says so, and only then do they replace the pages.
// A crash before the mark leaves both pages as scanned (the next detection
// turns them again), after it the next detection completes the turn: never
// one page turned and one not, which no later reading of the code could set
// right. False when they were left as they were (a full disk).
bool TurnImageFiles(const QString& front, const QString& back, double turn) {
    QList<QPair<QString, QString>> turned;  // copy, page
    const auto dropCopies = [&turned] {
        for (const auto& [copy, page] : turned) {
            QFile::remove(copy);
        }
    };
    for (const QString& page : {front, back}) {
        if (!QFileInfo::exists(page)) {
            continue;
        }
        const QString copy = TurnedCopy(page);
        QFile::remove(copy);
        const bool copied = QFile::copy(page, copy);
        if (copied) {
            turned.append({copy, page});
        }
        if (!copied || !RotateImageFile(copy, turn)) {
            WriteLog(kSource, QStringLiteral("cannot turn ") + page, LogError);
            dropCopies();
            return false;
        }
    }
    QFile mark(TurnMark(front));
    if (!mark.open(QIODevice::WriteOnly)) {
        WriteLog(kSource, QStringLiteral("cannot turn ") + front + u',' + mark.errorString(),
                 LogError);
        dropCopies();
        return false;
    }
    mark.close();
    for (const auto& [copy, page] : turned) {
        if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(page).constData()) !=
            0) {
            WriteLog(kSource, QStringLiteral("cannot replace ") + page, LogError);
        }
    }
    QFile::remove(mark.fileName());
    return true;
}

// The turn that sets a code read in `direction` upright, anticlockwise.
double UprightTurn(int direction) {
    switch (direction) {
        case 2:
            return 90.0;
        case 4:
            return 180.0;
        case 8:
            return -90.0;
        default:
            return 0.0;
    }
}

}  // namespace

int MatchingThreshold() {
    bool ok = false;
    const int threshold = ReadString(QStringLiteral("SYSTEM"), QStringLiteral("MatchingThreshold"),
                                     QStringLiteral("4"))
                              .trimmed()
                              .toInt(&ok);
    return ok ? threshold : 4;
}

bool DoubtCheckEnabled() {
    return ReadString(QStringLiteral("SYSTEM"), QStringLiteral("DoubtCheck"), QStringLiteral("1"))
               .trimmed() != QLatin1String("0");
}

namespace {

// "3,17,Z2" from a doubt document; `itemName` names an item of the document.
QString DoubtNames(const QString& doubtJson, const std::function<QString(qint64)>& itemName) {
    const QJsonDocument document = QJsonDocument::fromJson(doubtJson.toUtf8());
    if (!document.isObject()) {
        return {};
    }
    const QJsonObject root = document.object();
    QStringList names;
    for (const QJsonValue& item : root.value(QStringLiteral("doubt_Items")).toArray()) {
        names.append(itemName(item.toInteger()));
    }
    for (const QJsonValue& column : root.value(QStringLiteral("doubt_Columns")).toArray()) {
        names.append(QStringLiteral("Z%1").arg(column.toInteger()));
    }
    return names.join(u',');
}

}  // namespace

QString DoubtItemsText(const QString& doubtJson, const QString& templateJson) {
    std::optional<QList<TTemplateItem>> templateItems;
    return DoubtNames(doubtJson, [&](qint64 position) {
        if (!templateItems) {
            templateItems = TemplateItems(templateJson);
        }
        // A position beyond the template still names a doubt.
        const qint64 index = position - 1;
        return index >= 0 && index < templateItems->size() ? templateItems->at(index).number
                                                           : QStringLiteral("#%1").arg(position);
    });
}

QString EngineDoubtItemsText(const QString& doubtJson) {
    return DoubtNames(doubtJson, [](qint64 number) { return QString::number(number); });
}

QString KeptDoubtDocument(const QString& doubtJson, const char* itemKey) {
    const QString trimmed = doubtJson.trimmed();
    if (!QJsonDocument::fromJson(trimmed.toUtf8()).isObject()) {
        return {};
    }
    // Spliced in rather than written again, so the recogniser's text (key
    // order, number forms) stays as it was.
    const QString key = QStringLiteral("\"item_Key\":\"%1\"").arg(QLatin1String(itemKey));
    const bool empty = trimmed.mid(1).trimmed() == QLatin1String("}");
    return u'{' + key + (empty ? QString() : QStringLiteral(",")) + trimmed.mid(1);
}

TDetectObjJSON::TDetectObjJSON()
    : TDetectObjJSON(LabelModelCache, CourseInfoCache, LocalTemplateCache) {}

TDetectObjJSON::TDetectObjJSON(const TPipelineContext& context)
    : TDetectObjJSON(*context.labelModels, *context.courseInfos, *context.localTemplates) {}

TDetectObjJSON::TDetectObjJSON(TLabelModelCache& models, TCourseInfoCache& courses,
                               TLocalTemplateCache& templates)
    : models_(models), courses_(courses), templates_(templates) {}

TDetectObjJSON::~TDetectObjJSON() {
    ReleaseConnection();
}

void TDetectObjJSON::ReleaseConnection() {
    roster_.reset();
    rosterThread_ = nullptr;
}

void TDetectObjJSON::BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) {
    QElapsedTimer clock;
    clock.start();
    debugInfo_ = TDetectThrDebugInfo();
    paper = TScanPaper();
    paper.ExamType = task.ExamType;
    paper.ID = task.ID;
    paper.BatchID = task.BatchId;
    paper.PaperQcode = task.DefPaperId;
    paper.PaperName = task.DefPaperName;
    paper.ImagePathA = task.ImagePathA;
    paper.ImagePathB = task.ImagePathB;
    paper.ExamId = task.DefExamId;
    paper.isException = QStringLiteral("0");
    paper.DefPicwidth = QStringLiteral("0");
    paper.DefPicheight = QStringLiteral("0");
    paper.DetResult = -1;
    paper.IsLocalJSON = false;
    paper.MinSubjectMatchingRate = 100.0;

    QString failure;
    try {
        DetectSteps(task, paper);
    } catch (const std::exception& error) {
        failure = ErrorText(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isNull()) {
        paper.DetResult = -1;
        Stop(paper, PaperStates::kDetectFlowError, failure);
    }

    debugInfo_.WorkFlow = SecondsSince(clock);
    WriteLog(kSource,
             QString::asprintf("识别工作流操作总时:%f秒，其中识别%s用时%f秒,识别JSON结果再加工%f秒",
                               static_cast<double>(debugInfo_.WorkFlow),
                               task.DefDetectType == 0 ? "2" : "3",
                               static_cast<double>(debugInfo_.DetectImageA),
                               static_cast<double>(debugInfo_.ReworkJson)),
             LogInfo);
}

void TDetectObjJSON::DetectSteps(const TDetectTaskData& task, TScanPaper& paper) {
    if (paper.ImagePathA.isEmpty() || !QFileInfo::exists(paper.ImagePathA)) {
        Stop(paper, PaperStates::kFrontMissing, paper.ImagePathA);
        return;
    }
    if (paper.ImagePathB.isEmpty() || !QFileInfo::exists(paper.ImagePathB)) {
        Stop(paper, PaperStates::kBackMissing, paper.ImagePathB);
        return;
    }

    // An external answer card carries no paper code of ours.
    FinishInterruptedTurn(paper.ImagePathA, paper.ImagePathB);
    if (task.PaperOrder != QLatin1String("2")) {
        const QString code = ReadPaperCode(paper.ImagePathA, paper.ImagePathB, false).trimmed();
        if (!code.isEmpty() && !ApplyPaperCode(code, paper)) {
            // Read as they lie, the pages would give a wrong reading: the
            // sheet waits for a detection once files can be written again.
            paper.PaperState = QString::fromUtf8(PaperStates::kWaitingDetection);
            paper.DetResult = 0;
            WriteLog(kSource,
                     QStringLiteral("pages not set upright, the sheet waits: ") + paper.ImagePathA,
                     LogError);
            return;
        }
    }
    if (paper.PaperQcode.isEmpty()) {
        Stop(paper, PaperStates::kNoPaperCode, paper.ImagePathA);
        return;
    }

    if (paper.ExamType == ExamTypes::Exam_Unified || paper.ExamType == ExamTypes::Exam_Internal) {
        const TCourseInfoPtr info = courses_.Get(paper.PaperQcode, paper.ExamId, paper.ExamType);
        if (info && !info->itemExamCoursInfoBean.isEmpty()) {
            paper.ExamCourseID = info->itemExamCoursInfoBean.front().examCrousId;
        }
        if (paper.ExamCourseID.isEmpty()) {
            Stop(paper, PaperStates::kNoExamCourse,
                 paper.PaperQcode + u'/' + paper.ExamId + u'/' +
                     QString::number(static_cast<int>(paper.ExamType)));
            return;
        }
    }

    if (task.RenewTemplateJson) {
        models_.Drop(paper.PaperQcode);
    }
    const TLabelModelPtr model = models_.Get(paper.PaperQcode);
    if (!model) {
        Stop(paper, PaperStates::kNoLabelModel, paper.PaperQcode);
        return;
    }
    paper.PaperName = model->labelName;
    paper.DefPicwidth = model->picwidth;
    paper.DefPicheight = model->picheight;

    QString templateJson;
    paper.IsLocalJSON = templates_.TemplateJson(paper.PaperQcode, models_, templateJson);
    paper.TemplateJson = templateJson;
    if (templateJson.isEmpty()) {
        Stop(paper, PaperStates::kNoTemplate, paper.PaperQcode);
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(templateJson.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw std::runtime_error(
            QStringLiteral("模板不是有效的JSON:%1").arg(parseError.errorString()).toStdString());
    }
    QJsonObject root = document.object();
    if (!PrepareTitleImages(root, paper)) {
        return;
    }
    paper.TemplateJson = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));

    const int templateType = IntegerOf(root.value(QStringLiteral("h_Type")));
    if (templateType == 2 || templateType == 3 || task.DefDetectType != 0) {
        DetectPaperByJSON_3(paper);
    } else {
        DetectPaperByJSON_2(paper);
    }

    paper.UnfilledCount = CountChar(paper.PaperAnswer, u'*');
    const int itemCount = CountChar(paper.PaperAnswer, u'.');

    bool admissionAnomaly = IsAdmissionAnomaly(paper.StudentNumber);
    if (!admissionAnomaly) {
        // A number that is not in the roster is no anomaly.
        LookUpStudent(paper);
    } else {
        // A printed label on the front may still give the number.
        const QString label = ReadBarcodeText(paper.ImagePathA, BarcodeAdmissionNumber);
        if (IsAdmissionBarcode(label)) {
            paper.StudentNumber = label;
            admissionAnomaly = false;
        }
    }

    DecidePaperState(paper, itemCount, admissionAnomaly, MatchingThreshold());
    // After the designed rules, so each of their states keeps its meaning.
    if (paper.DetResult == 1 && !paper.DoubtItems.isEmpty()) {
        paper.PaperState =
            QString::fromUtf8(PaperStates::kDoubtfulMarksWithItems).arg(paper.DoubtItems);
        paper.DetResult = -1;
        WriteLog(kSource, paper.PaperState + u',' + paper.ID, LogInfo);
    }
    // A sheet of another paper than the one chosen for the scan: held unless
    // the scan mixes papers on purpose.
    if (paper.DetResult == 1 && !task.MixScan && !task.DefPaperId.isEmpty() &&
        paper.PaperQcode != task.DefPaperId) {
        paper.PaperState = QString::fromUtf8(PaperStates::kOtherPaper).arg(paper.PaperQcode);
        paper.DetResult = -1;
        WriteLog(kSource, paper.PaperState + u',' + paper.ID, LogInfo);
    }
}

bool TDetectObjJSON::ApplyPaperCode(const QString& code, TScanPaper& paper) {
    QStringList items;
    if (SplitText(QStringLiteral(";"), QStringLiteral(" "), code, items) != 3) {
        paper.PaperQcode = code;
        return true;
    }
    paper.PaperQcode = items[0];
    const double turn = UprightTurn(items[1].trimmed().toInt());
    if (turn != 0.0 && !TurnImageFiles(paper.ImagePathA, paper.ImagePathB, turn)) {
        return false;
    }
    // The code is printed on the front page: found on the back image, the
    // sheet was fed back side first. The record keeps its paths.
    if (items[2].compare(QLatin1String("B"), Qt::CaseInsensitive) == 0 &&
        !ExchangeFiles(paper.ImagePathA, paper.ImagePathB, nullptr)) {
        return false;
    }
    return true;
}

bool TDetectObjJSON::PrepareTitleImages(QJsonObject& root, TScanPaper& paper) {
    const QString sidesKey = QStringLiteral("s_Infos");
    const QString titlesKey = QStringLiteral("s_Titles");
    const QString imageKey = QStringLiteral("title_Image");
    if (!root.value(sidesKey).isArray()) {
        return true;
    }
    QJsonArray sides = root.value(sidesKey).toArray();
    bool changed = false;
    for (qsizetype s = 0; s < sides.size(); ++s) {
        QJsonObject side = sides[s].toObject();
        if (!side.value(titlesKey).isArray()) {
            continue;
        }
        QJsonArray titles = side.value(titlesKey).toArray();
        bool sideChanged = false;
        for (qsizetype t = 0; t < titles.size(); ++t) {
            QJsonObject title = titles[t].toObject();
            const QString image = title.value(imageKey).toString().trimmed();
            if (image.isEmpty()) {
                continue;
            }
            // A platform object's key starts with "/", and so does a local
            // path here: an existing file of that path is taken as local.
            if (image.startsWith(u'/') && !QFileInfo(image).isFile()) {
                const QString local = LoginInfo.LocalJSONPath + LastPathSegment(image);
                if (!QFileInfo(local).isFile()) {
                    QDir().mkpath(LoginInfo.LocalJSONPath);
                    if (!AliOssGetFile(QString::fromLatin1(kOssTitleFolder), local, ossWait_)) {
                        Stop(paper, PaperStates::kTitleDownloadFailed, local);
                        return false;
                    }
                }
                title.insert(imageKey, local);
                titles[t] = title;
                sideChanged = true;
            } else if (!QFileInfo::exists(image)) {
                Stop(paper, PaperStates::kTitleFileMissing, image);
                return false;
            }
        }
        if (sideChanged) {
            side.insert(titlesKey, titles);
            sides[s] = side;
            changed = true;
        }
    }
    if (changed) {
        root.insert(sidesKey, sides);
    }
    return true;
}

void TDetectObjJSON::DetectPaperByJSON_2(TScanPaper& paper) {
    try {
        const QByteArray front = paper.ImagePathA.toUtf8();
        const QByteArray back = paper.ImagePathB.toUtf8();
        const QByteArray templateText = paper.TemplateJson.toUtf8();
        QElapsedTimer clock;
        clock.start();
        // The engine allocates its reading and its doubt with its JSON
        // allocator; the doubt comes from the same reading call.
        char* doubtText = nullptr;
        const std::unique_ptr<char, decltype(&cJSON_free)> reading(
            DoubtCheckEnabled() ? RecognizePaper_JsonDoubt(front.constData(), back.constData(),
                                                           templateText.constData(), &doubtText)
                                : RecognizePaper_Json(front.constData(), back.constData(),
                                                      templateText.constData()),
            &cJSON_free);
        const std::unique_ptr<char, decltype(&cJSON_free)> doubt(doubtText, &cJSON_free);
        debugInfo_.DetectImageA = SecondsSince(clock);
        paper.DetectJson = reading ? QString::fromUtf8(reading.get()) : QString();
        clock.start();
        ReworkDetectJSON_2(paper.TemplateJson, paper);
        if (doubt) {
            const QString doubtJson = QString::fromUtf8(doubt.get());
            paper.DoubtItems = EngineDoubtItemsText(doubtJson);
            if (!paper.DoubtItems.isEmpty()) {
                paper.DoubtJson = KeptDoubtDocument(doubtJson, kDoubtKeyNumber);
            }
        }
        debugInfo_.ReworkJson = SecondsSince(clock);
    } catch (const std::exception& error) {
        const QString message = ErrorText(error);
        WriteLog(QStringLiteral("TDetectObjJSON.DetectPaperByJSON_2"),
                 QStringLiteral("识别2发生异常:") + message, LogError);
        paper.PaperState = QLatin1String(PaperStates::kDetectErrorPrefix) + message;
    }
}

void TDetectObjJSON::DetectPaperByJSON_3(TScanPaper& paper) {
    int flag = 1;
    try {
        QByteArray document = paper.TemplateJson.toUtf8();
        flag = 2;
        document.append(kReadingRoom, ' ');
        flag = 3;
        const QByteArray front = paper.ImagePathA.toUtf8();
        const QByteArray back = paper.ImagePathB.toUtf8();
        flag = 4;
        QElapsedTimer clock;
        clock.start();
        // The zero after the data ends the text; the library writes at most
        // up to it. The doubt comes from the same reading call, so the sheet
        // is read once either way.
        QByteArray doubt;
        int recognised = 0;
        if (DoubtCheckEnabled()) {
            doubt.resize(kDoubtRoom);
            recognised = BubblisDoubleJsonDoubt(front.constData(), back.constData(),
                                                document.data(), doubt.data(), kDoubtRoom);
        }
        // Without the doubt (switched off, or refused, which leaves both
        // buffers as they were) the designed call reads the sheet.
        if (recognised == 0) {
            doubt.clear();
            recognised = BubblisDoubleJson(front.constData(), back.constData(), document.data());
        }
        debugInfo_.DetectImageA = SecondsSince(clock);
        flag = 5;
        if (recognised != 0) {
            paper.DetectJson = QString::fromUtf8(document.constData());
            flag = 6;
            clock.start();
            ReworkDetectJSON_3(paper.TemplateJson, paper);
            if (!doubt.isEmpty()) {
                const QString doubtJson = QString::fromUtf8(doubt.constData());
                paper.DoubtItems = DoubtItemsText(doubtJson, paper.TemplateJson);
                if (!paper.DoubtItems.isEmpty()) {
                    paper.DoubtJson = KeptDoubtDocument(doubtJson, kDoubtKeyPosition);
                }
            }
            debugInfo_.ReworkJson = SecondsSince(clock);
            flag = 7;
        }
    } catch (const std::exception& error) {
        const QString message = ErrorText(error) + QStringLiteral(" flag:%1").arg(flag);
        WriteLog(QStringLiteral("TDetectObjJSON.DetectPaperByJSON_3"),
                 QStringLiteral("识别3发生异常:") + message, LogError);
        paper.PaperState = QLatin1String(PaperStates::kDetectErrorPrefix) + message;
    }
}

TDbConnection& TDetectObjJSON::RosterConnection() {
    // Qt's connections belong to the thread that opened them.
    if (roster_ && rosterThread_ != QThread::currentThread()) {
        ReleaseConnection();
    }
    if (!roster_) {
        roster_ = TDM::CreateAdoConn();
        rosterThread_ = QThread::currentThread();
    }
    if (!roster_->isOpen()) {
        const QString error = roster_->errorText();
        ReleaseConnection();
        throw std::runtime_error(error.toStdString());
    }
    return *roster_;
}

void TDetectObjJSON::LookUpStudent(TScanPaper& paper) {
    QSqlQuery query(RosterConnection().database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("Select * from tStudent where StudentNumber = ?"))) {
        throw std::runtime_error(query.lastError().text().toStdString());
    }
    query.addBindValue(paper.StudentNumber);
    if (!query.exec()) {
        throw std::runtime_error(query.lastError().text().toStdString());
    }
    if (!query.next()) {
        // Uploaded all the same (the platform's answer decides), but the
        // operator hears of it; an empty roster knows no number at all.
        QSqlQuery any(RosterConnection().database());
        paper.NotInRoster =
            any.exec(QStringLiteral("Select 1 from tStudent limit 1")) && any.next();
        return;
    }
    paper.GradeName = query.value(QStringLiteral("gradeName")).toString();
    paper.ClassName = query.value(QStringLiteral("className")).toString();
    paper.StudentId = query.value(QStringLiteral("StudentID")).toString();
    paper.StudentName = query.value(QStringLiteral("StudentName")).toString();
}

}  // namespace tallisk
