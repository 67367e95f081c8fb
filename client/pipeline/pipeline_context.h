// What the worker threads work on: the two task registries, the lookup
// caches and the platform client. The default is the process's globals; a
// test (of a window, of the pipeline) gives the threads its own.
#pragma once

#include "pipeline/lookup_caches.h"
#include "pipeline/task_list.h"

namespace tallisk {

class TWebServiceClass;

struct TPipelineContext {
    TTaskList<TDetectTaskData>* detectTasks = &DetectTaskList;
    TTaskList<TScanPaper>* uploadTasks = &UploadTaskList;
    TLabelModelCache* labelModels = &LabelModelCache;
    TCourseInfoCache* courseInfos = &CourseInfoCache;
    TLocalTemplateCache* localTemplates = &LocalTemplateCache;
    // The platform client uploadScore goes through; null: the process's
    // (ZELK_WebService), looked up at each call since it is made at sign-in.
    TWebServiceClass* service = nullptr;

    // `service`, or the process's client; null when neither exists.
    TWebServiceClass* Service() const;
};

}  // namespace tallisk
