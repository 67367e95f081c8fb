// The detection thread: takes the next waiting task of the context's
// detection registry, runs the detection task on it, stores the paper and the batch counters
// through the host's thread, queues a cleanly read paper for upload and tells the requesting window
// when its request is done.
#pragma once

#include "pipeline/paper_detector.h"
#include "pipeline/pipeline_context.h"
#include "pipeline/registry_thread.h"
#include "pipeline/task_records.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tallisk {

// Makes the detection task of one thread; called on that thread, so that
// whatever the task opens (its roster query) belongs to it.
using TDetectorFactory = std::function<std::unique_ptr<TPaperDetector>()>;

class TDetectThread final : public TRegistryThread {
  public:
    // Starts at once; works on the context's registries.
    TDetectThread(TPipelineHost& host, TDetectorFactory factory, TPipelineContext context = {});
    // Waits for the thread; destroy it only once it has ended or while the
    // host's thread is not needed by it.
    ~TDetectThread() override;

    // Entries of the detection registry as last seen, and of the upload
    // registry after this thread's last addition.
    int FiDetectTaskCount() const { return detectTaskCount_.load(); }
    int FiUploadTaskCount() const { return uploadTaskCount_.load(); }

  protected:
    void Work() override;

  private:
    void DetectOne(TPaperDetector& detector, const TDetectTaskData& task);

    TDetectorFactory factory_;
    TPipelineContext context_;
    std::atomic<int> detectTaskCount_{0};
    std::atomic<int> uploadTaskCount_{0};
    TScanPaper FScanPaper;
};

// Stores a detected paper and moves its batch's counters; on the host's
// thread. A missing paper or batch row sets a 111 state in `paper` only.
void UpdateDetectedPaper(TPipelineHost& host, TScanPaper& paper);

}  // namespace tallisk
