// The detection task: one scanned sheet (two image files and the batch
// context) in, one filled paper record with its state out. It reads the paper
// code, turns and swaps the image files as the code says, fetches the label
// model and template through the lookup caches, calls one of the two
// recognisers, maps the reading and decides the state. It writes no database
// rows; its only database access is the roster lookup.
#pragma once

#include "objectstore/ali_oss.h"
#include "pipeline/paper_detector.h"
#include "pipeline/pipeline_context.h"

#include <QString>

#include <memory>
#include <utility>

class QJsonObject;
class QThread;

namespace tallisk {

class TDbConnection;

// Timings of the last run, in seconds.
struct TDetectThrDebugInfo {
    float WorkFlow = 0;      // the whole run
    float DetectImageA = 0;  // the recognition call
    float DetectImageB = 0;  // always 0
    float ReworkJson = 0;    // the mapping of the reading
};

// The matching threshold of setting SYSTEM/MatchingThreshold; 4 when it is
// missing or not a number.
int MatchingThreshold();

// Setting SYSTEM/DoubtCheck: whether a sheet whose reading the answer library
// doubts is held for review ("116-"); on unless it is "0".
bool DoubtCheckEnabled();

// The doubtful items and admission columns of the answer library's doubt
// document as TScanPaper::DoubtItems writes them: item positions mapped to
// the template's question numbers, columns as "Z" + column. Empty for none or
// for a text that is not a doubt document.
QString DoubtItemsText(const QString& doubtJson, const QString& templateJson);

// The same for the engine's doubt document, whose items are question numbers.
QString EngineDoubtItemsText(const QString& doubtJson);

// What the items of a kept doubt document are keyed by: its "item_Key".
inline constexpr const char* kDoubtKeyPosition = "position";  // answer library: from 1
inline constexpr const char* kDoubtKeyNumber = "number";      // engine: question numbers

// A recogniser's doubt document as TScanPaper::DoubtJson keeps it: the text
// as it came with "item_Key" (kDoubtKeyPosition or kDoubtKeyNumber) put
// first, since the two libraries key their items differently. Empty for a
// text that is not a JSON object.
QString KeptDoubtDocument(const QString& doubtJson, const char* itemKey);

class TDetectObjJSON final : public TPaperDetector {
  public:
    // Works with the process's lookup caches.
    TDetectObjJSON();
    // Works with the given caches (tests hand in caches over their own source).
    TDetectObjJSON(TLabelModelCache& models, TCourseInfoCache& courses,
                   TLocalTemplateCache& templates);
    // Works with the context's caches.
    explicit TDetectObjJSON(const TPipelineContext& context);
    ~TDetectObjJSON() override;
    TDetectObjJSON(const TDetectObjJSON&) = delete;
    TDetectObjJSON& operator=(const TDetectObjJSON&) = delete;

    // Clears `paper`, fills it from `task` and runs the detection. Never
    // raises: every failure ends in a state text and a log line, and DetResult
    // stays -1 unless the state is "100-识别成功".
    void BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) override;

    const TDetectThrDebugInfo& DebugInfo() const { return debugInfo_; }

    // The roster connection is opened on the thread that runs the task, at
    // its first lookup. A thread that is done with the task calls this to
    // close it there; a later run opens a new one.
    void ReleaseConnection();

    // Replaces the wait between attempts of title image downloads.
    void SetOssRetryWait(TRetryWait wait) { ossWait_ = std::move(wait); }

  private:
    // The steps from the image check to the state decision; a step that
    // ends the run sets its state and returns.
    void DetectSteps(const TDetectTaskData& task, TScanPaper& paper);
    // The code, and both pages set upright and in order; false when their
    // files could not be changed (left as they were).
    bool ApplyPaperCode(const QString& code, TScanPaper& paper);
    bool PrepareTitleImages(QJsonObject& root, TScanPaper& paper);
    void DetectPaperByJSON_2(TScanPaper& paper);
    void DetectPaperByJSON_3(TScanPaper& paper);
    void LookUpStudent(TScanPaper& paper);
    TDbConnection& RosterConnection();

    TLabelModelCache& models_;
    TCourseInfoCache& courses_;
    TLocalTemplateCache& templates_;
    TDetectThrDebugInfo debugInfo_;
    TRetryWait ossWait_;
    std::unique_ptr<TDbConnection> roster_;
    QThread* rosterThread_ = nullptr;
};

}  // namespace tallisk
