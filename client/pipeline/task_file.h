// The pending-task file SysPath + "Task.json": written at exit with the
// waiting entries of both registries, read back at the next start.
//
// The document is one object with the arrays "DetectTaskData" and
// "UploadTaskData", each element's keys in a fixed order, written without
// indentation and with every character outside ASCII escaped as \uXXXX.
#pragma once

#include "pipeline/task_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tallisk {

class TPipelineHost;

// SysPath + "Task.json".
QString TaskFileName();

// The document for these records, each array in the order given.
QByteArray TaskDocument(const QList<TDetectTaskData>& detectTasks,
                        const QList<TScanPaper>& uploadTasks);

// Moves the waiting entries of DetectTaskList, then of UploadTaskList, from
// the last to the first, into the task file, which is replaced as a whole;
// entries taken by a worker stay in their registry. When the file cannot be
// written the entries go back to their registry as waiting ones and the
// failure is logged. Returns whether the file was written.
bool SaveTaskToFile();

// Restores the task file: its upload tasks with new GUIDs, then its detection
// tasks with their own, appended to the registries; neither carries a window
// of the earlier run (Handle and MsgId are 0). When `host` is given, its
// pending counters are set from the registries (call it on the host's
// thread then). A damaged file is restored
// as far as its complete elements reach and the fault is logged. Returns
// false when the file could not be read completely.
bool LoadTaskFromFile(TPipelineHost* host);

}  // namespace tallisk
