#include "pipeline/task_list.h"

namespace tallisk {

template class TTaskList<TDetectTaskData>;
template class TTaskList<TScanPaper>;

TTaskList<TDetectTaskData> DetectTaskList;
TTaskList<TScanPaper> UploadTaskList;

int AddDetectTask(QList<TDetectTaskData> tasks, bool insert) {
    return DetectTaskList.Add(std::move(tasks), insert);
}

int AddDetectTask(TDetectTaskData task) {
    // A single task from the current scan is always a new one, appended.
    task.GUID.clear();
    return DetectTaskList.Add(std::move(task), false);
}

int AddUploadTask(QList<TScanPaper> papers, bool insert) {
    return UploadTaskList.Add(std::move(papers), insert);
}

int AddUploadTask(TScanPaper paper, bool insert) {
    return UploadTaskList.Add(std::move(paper), insert);
}

}  // namespace tallisk
