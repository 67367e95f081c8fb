// The worker pools the main window owns: exactly one detection thread and 0
// to 5 upload threads. Every call is made on the host's thread.
//
// A stopped thread is forgotten by its pool at once but lives on until its
// current paper is done (it may still need the host's thread for that);
// WaitForStopped runs the host thread's events until every one has ended.
// The destructor stops every thread and waits so.
#pragma once

#include "pipeline/detect_thread.h"
#include "pipeline/upload_thread.h"

#include <QString>

#include <memory>
#include <vector>

namespace tallisk {

class TWorkThreads {
  public:
    static constexpr int kMaxThreads = 5;
    static constexpr int kDefaultThreads = 3;

    // Every thread works on `context`.
    TWorkThreads(TPipelineHost& host, TDetectorFactory detectorFactory,
                 TUploadThreadOptions uploadOptions = {}, TPipelineContext context = {});
    ~TWorkThreads();
    TWorkThreads(const TWorkThreads&) = delete;
    TWorkThreads& operator=(const TWorkThreads&) = delete;

    // A THREAD count setting: an integer from 0 to 5, anything else 3.
    static int ThreadCountOf(const QString& setting);

    // Starts one detection thread (whatever THREAD/DECOUNT says) and as many
    // upload threads as THREAD/UPCOUNT gives; returns the upload count.
    int CreateWorkThreads();

    // Starts or stops upload threads (from the end) until `count` run;
    // `count` is kept within 0 to 5.
    void ResizeUploadPool(int count);

    // Tells every thread to stop and empties both pools.
    void FreeWorkThreads();

    int DetectThreadCount() const { return int(detectThreads_.size()); }
    int UploadThreadCount() const { return int(uploadThreads_.size()); }
    // Threads told to stop that have not ended yet.
    int StoppingThreadCount();

    // Runs the host thread's events until every stopped thread has ended;
    // false when some still run after `timeoutMs` (-1: no limit).
    bool WaitForStopped(int timeoutMs = -1);

  private:
    void ReleaseEnded();

    TPipelineHost& host_;
    TDetectorFactory detectorFactory_;
    TUploadThreadOptions uploadOptions_;
    TPipelineContext context_;
    std::vector<std::unique_ptr<TDetectThread>> detectThreads_;
    std::vector<std::unique_ptr<TUploadThread>> uploadThreads_;
    std::vector<std::unique_ptr<QThread>> stopping_;
};

}  // namespace tallisk
