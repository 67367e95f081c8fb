// An upload thread: takes the next waiting paper of the context's upload
// registry, puts its
// two images into the object store, sends its reading to the platform, stores
// the result and the batch counters through the host's thread and tells the
// requesting window when its request is done. An admission-number update and
// a withdrawal send no images.
#pragma once

#include <optional>

#include "objectstore/ali_oss.h"
#include "pipeline/pipeline_context.h"
#include "pipeline/registry_thread.h"
#include "pipeline/task_records.h"
#include "service/service_records.h"

#include <QElapsedTimer>

#include <atomic>

namespace tallisk {

struct TUploadThreadOptions {
    // Stands in for the object store's wait between attempts; empty: the
    // thread sleeps.
    TRetryWait storeWait;
};

// Seconds spent in the steps of the last paper.
struct TUploadThrDebugInfo {
    float WorkFlow = 0;
    float GetUploadPath = 0;
    float FindImageA = 0;
    float FindImageB = 0;
    float UploadImageA = 0;
    float UploadImageB = 0;
    float UploadScore = 0;
    float UpdateDB = 0;
};

class TUploadThread final : public TRegistryThread {
  public:
    // Starts at once; works on the context's registry, label models and
    // platform client.
    explicit TUploadThread(TPipelineHost& host, TUploadThreadOptions options = {},
                           TPipelineContext context = {});
    // Waits for the thread; destroy it only once it has ended or while the
    // host's thread is not needed by it.
    ~TUploadThread() override;

    int FiUploadTaskCount() const { return uploadTaskCount_.load(); }

    // The upload of one paper (on the calling thread): the upload folder from
    // the context's label models, the reading through its platform client.
    // Sets the paper's state and UplResult; true when the platform accepted it.
    // `contact`, when given, says which peers answered.
    struct TPeerContact {
        std::optional<bool> storeAnswered;  // empty: the store was not asked
        std::optional<bool> platformAnswered;
        QString storeProblem;
    };
    static bool UploadImageAndScore(TScanPaper& paper, const TUploadThreadOptions& options,
                                    const TPipelineContext& context,
                                    TUploadThrDebugInfo* debugInfo = nullptr,
                                    TPeerContact* contact = nullptr);

    // The record sent with uploadScore for a paper; `folder` is the upload
    // folder (empty when no images are sent) and the sizes those of the back
    // image ("0" when no images are sent).
    static PaperScoreInfo ScoreInfoOf(const TScanPaper& paper, const QString& folder,
                                      const QString& picWidth, const QString& picHeight);

  protected:
    void Work() override;

  private:
    void UploadOne();

    TUploadThreadOptions options_;
    TPipelineContext context_;
    std::atomic<int> uploadTaskCount_{0};
    TScanPaper FScanPaper;
    TUploadThrDebugInfo DebugInfo;
};

// Stores an upload result and moves its batch's counters; on the host's
// thread. A missing paper or batch row sets a 209 state in `paper` only.
void UpdateUploadedPaper(TPipelineHost& host, TScanPaper& paper);

// The UplResult a paper's row keeps after an upload task: the task's own,
// except for a failed withdrawal of an uploaded paper, which stays uploaded
// (1), so that it is withdrawn again and never sent afresh.
int StoredUploadResult(const TScanPaper& paper, int before);

}  // namespace tallisk
