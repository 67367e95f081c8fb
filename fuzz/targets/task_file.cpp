// The pending-task file read back at start, from any Task.json.
#include "pipeline/task_file.h"
#include "foundation/log.h"
#include "foundation/startup.h"
#include "fuzz_support.h"
#include "pipeline/task_list.h"
#include "qt_application.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ensureQtApplication();
    tallisk::SetInstallFolder(QString::fromStdString(fuzz::scratchFolder()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeScratch("Task.json", data, size);
    tallisk::LoadTaskFromFile(nullptr);
    tallisk::DetectTaskList.Clear();
    tallisk::UploadTaskList.Clear();
    tallisk::DiscardPendingLog();
    return 0;
}
