// The process-wide work registries: an ordered list of owned records under
// one lock. Windows add entries, workers take a copy of the first waiting
// entry, work on it without the lock and finish it, which removes the entry
// and tells whether the request it belonged to still has entries pending.
#pragma once

#include "foundation/common.h"
#include "pipeline/task_records.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <optional>

namespace tallisk {

struct TTaskFinish {
    // Entries left in the list after the removal.
    int Count = 0;
    // The finished copy had a window, and another entry of the same request
    // (same Handle and MsgId) is still listed, waiting or taken.
    bool SiblingPending = false;
};

template <class T>
class TTaskList {
  public:
    TTaskList() = default;
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;

    // Adds the records as waiting entries, each with a new GUID when it has
    // none; before every other entry (in the given order) when `insert` is
    // set, else after the last. Returns the number of entries afterwards.
    int Add(QList<T> records, bool insert) {
        for (T& record : records) {
            if (record.GUID.isEmpty()) {
                record.GUID = NewGuidText();
            }
            record.IsWorking = 0;
        }
        QMutexLocker lock(&lock_);
        if (insert) {
            records.append(std::move(entries_));
            entries_ = std::move(records);
        } else {
            entries_.append(std::move(records));
        }
        return int(entries_.size());
    }
    int Add(T record, bool insert) { return Add(QList<T>{std::move(record)}, insert); }

    // Marks the first waiting entry taken and returns a copy of it; nothing
    // when no entry is waiting. `count` receives the number of entries.
    std::optional<T> Take(int* count = nullptr) {
        QMutexLocker lock(&lock_);
        if (count != nullptr) {
            *count = int(entries_.size());
        }
        for (T& entry : entries_) {
            if (entry.IsWorking == 0) {
                entry.IsWorking = 1;
                return entry;
            }
        }
        return std::nullopt;
    }

    // Removes the first entry with the copy's GUID (ignoring case); an entry
    // cleared meanwhile is simply not found.
    TTaskFinish Finish(const T& copy) {
        QMutexLocker lock(&lock_);
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_[i].GUID.compare(copy.GUID, Qt::CaseInsensitive) == 0) {
                entries_.removeAt(i);
                break;
            }
        }
        TTaskFinish result;
        result.Count = int(entries_.size());
        if (copy.Handle != 0) {
            for (const T& entry : entries_) {
                if (entry.Handle == copy.Handle && entry.MsgId == copy.MsgId) {
                    result.SiblingPending = true;
                    break;
                }
            }
        }
        return result;
    }

    // Releases every entry, taken ones included: their workers hold copies.
    void Clear() {
        QMutexLocker lock(&lock_);
        entries_.clear();
    }

    int Count() const {
        QMutexLocker lock(&lock_);
        return int(entries_.size());
    }

    // Copies of the entries in work order, for the task file and the views.
    QList<T> Snapshot() const {
        QMutexLocker lock(&lock_);
        return entries_;
    }

  private:
    mutable QMutex lock_;
    QList<T> entries_;
};

extern template class TTaskList<TDetectTaskData>;
extern template class TTaskList<TScanPaper>;

extern TTaskList<TDetectTaskData> DetectTaskList;
extern TTaskList<TScanPaper> UploadTaskList;

// The main window's additions to the two process-wide registries; each
// returns the number of entries afterwards.
int AddDetectTask(QList<TDetectTaskData> tasks, bool insert);
int AddDetectTask(TDetectTaskData task);
int AddUploadTask(QList<TScanPaper> papers, bool insert);
int AddUploadTask(TScanPaper paper, bool insert);

}  // namespace tallisk
