/*
 * Unit tests of TTaskList, the registry that worker threads take tasks from. Add gives a GUID to
 * records without one, makes them waiting, returns the new count, and with true inserts them ahead
 * of the existing entries. Take marks the first waiting entry as working and returns a copy.
 * Finish removes an entry by GUID, ignoring case, and reports whether another entry of the same
 * window and message is still listed. The last test covers the process-wide DetectTaskList and
 * UploadTaskList.
 */
#include "pipeline/task_list.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

namespace tallisk {
namespace {

// Handle and MsgId default to 0, which the list treats as having no window to notify.
TScanPaper Paper(const QString& id, TWindowHandle handle = 0, int msgId = 0) {
    TScanPaper paper;
    paper.ID = id;
    paper.Handle = handle;
    paper.MsgId = msgId;
    return paper;
}

// Takes entries until none is waiting; stops after `limit` takes so that an
// entry handed out twice cannot make the loop run for ever.
template <class F>
void TakeEach(TTaskList<TScanPaper>& list, F&& work, int limit = 20) {
    for (int i = 0; i < limit; ++i) {
        const std::optional<TScanPaper> taken = list.Take();
        if (!taken) {
            return;
        }
        work(*taken);
    }
    // Reached only when all limit takes returned an entry.
    ADD_FAILURE() << "more entries taken than were added";
}

QStringList Ids(const QList<TScanPaper>& papers) {
    QStringList ids;
    for (const TScanPaper& paper : papers) {
        ids.append(paper.ID);
    }
    return ids;
}

// A GUID given by the caller is kept as it is, even in mixed case, while a new one is 32 uppercase
// hex digits. IsWorking is reset to 0 whatever the caller passed.
TEST(TaskListTest, AddGivesMissingGuidsAndMakesEntriesWaiting) {
    TTaskList<TScanPaper> list;
    TScanPaper kept = Paper("kept");
    kept.GUID = "0123456789abcdef0123456789ABCDEF";
    kept.IsWorking = 1;

    EXPECT_EQ(list.Add({Paper("new"), kept}, false), 2);

    const QList<TScanPaper> entries = list.Snapshot();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(entries[0].GUID).hasMatch())
        << entries[0].GUID.toStdString();
    EXPECT_EQ(entries[1].GUID, kept.GUID);
    EXPECT_EQ(entries[1].IsWorking, 0);
}

// After "a" is taken, inserting x and y gives a count of 4 and appending z gives 5. Take skips the
// working "a", so the taken order is x, y, b, z.
TEST(TaskListTest, InsertedRecordsAreWorkedBeforeWaitingOnes) {
    TTaskList<TScanPaper> list;
    list.Add({Paper("a"), Paper("b")}, false);
    ASSERT_TRUE(list.Take());  // "a" taken
    EXPECT_EQ(list.Add({Paper("x"), Paper("y")}, true), 4);
    EXPECT_EQ(list.Add(Paper("z"), false), 5);

    EXPECT_EQ(Ids(list.Snapshot()), QStringList({"x", "y", "a", "b", "z"}));
    QStringList order;
    TakeEach(list, [&](const TScanPaper& taken) { order.append(taken.ID); });
    EXPECT_EQ(order, QStringList({"x", "y", "b", "z"}));
}

// Take(&count) writes the number of listed entries. It is 1 both times, including when nothing is
// waiting and Take returns empty. Changing the copy leaves the listed entry as it was.
TEST(TaskListTest, TakeMarksTheEntryAndReturnsAnIndependentCopy) {
    TTaskList<TDetectTaskData> list;
    TDetectTaskData task;
    task.ImagePathA = "/img/a.jpg";
    list.Add(task, false);

    int count = -1;
    std::optional<TDetectTaskData> copy = list.Take(&count);
    ASSERT_TRUE(copy);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(copy->IsWorking, 1);
    copy->ImagePathA = "/img/turned.jpg";

    EXPECT_EQ(list.Snapshot()[0].ImagePathA, "/img/a.jpg");
    EXPECT_EQ(list.Snapshot()[0].IsWorking, 1);
    EXPECT_FALSE(list.Take(&count));
    EXPECT_EQ(count, 1);
}

// Count is the number of entries still listed; only "b" is left.
TEST(TaskListTest, FinishFindsTheEntryIgnoringCaseAndLeavesOthers) {
    TTaskList<TScanPaper> list;
    list.Add({Paper("a"), Paper("b")}, false);
    TScanPaper copy = *list.Take();
    copy.GUID = copy.GUID.toLower();

    EXPECT_EQ(list.Finish(copy).Count, 1);
    EXPECT_EQ(Ids(list.Snapshot()), QStringList({"b"}));
    // Finishing it again finds nothing and is harmless.
    EXPECT_EQ(list.Finish(copy).Count, 1);
}

// Entries are siblings only when both Handle and MsgId match. r1 and r2 still have r3 listed, so
// they hear nothing. "other" is alone under MsgId 8 and hears at once. "foreign" has another
// handle, so it does not hold back r3. Its remaining entry gives the final count of 1.
TEST(TaskListTest, RequestHearsOnceAfterItsLastTask) {
    constexpr TWindowHandle kWindow = 0x5a5a;
    TTaskList<TScanPaper> list;
    // Three tasks of one request, interleaved with another request of the
    // same window and a task of the same number for another window.
    list.Add({Paper("r1", kWindow, 7), Paper("other", kWindow, 8), Paper("r2", kWindow, 7),
              Paper("foreign", 0x1111, 7), Paper("r3", kWindow, 7)},
             false);

    QStringList notified;
    TakeEach(list, [&](const TScanPaper& taken) {
        if (taken.ID == "foreign") {
            return;  // still listed, taken
        }
        if (!list.Finish(taken).SiblingPending) {
            notified.append(taken.ID);
        }
    });
    EXPECT_EQ(notified, QStringList({"other", "r3"}));
    EXPECT_EQ(list.Count(), 1);
}

// A taken but unfinished sibling still counts as pending. Handle 0 is never a window, so c reports
// no sibling even though d matches its fields.
TEST(TaskListTest, TakenSiblingCountsAsPendingAndNoWindowNeverHears) {
    TTaskList<TScanPaper> list;
    list.Add({Paper("a", 9, 1), Paper("b", 9, 1), Paper("c", 0, 0), Paper("d", 0, 0)}, false);
    const TScanPaper a = *list.Take();
    const TScanPaper b = *list.Take();
    EXPECT_TRUE(list.Finish(a).SiblingPending);  // "b" is taken, not done
    EXPECT_FALSE(list.Finish(b).SiblingPending);

    const TScanPaper c = *list.Take();
    EXPECT_FALSE(list.Finish(c).SiblingPending);  // "d" shares Handle 0 but there is no window
}

// After Clear, Finish finds nothing: Count is 0 and there is no sibling, while the worker's copy
// keeps its data.
TEST(TaskListTest, ClearWhileWorkingLeavesTheWorkerACopyAndNothingToRemove) {
    TTaskList<TScanPaper> list;
    TScanPaper paper = Paper("p", 3, 4);
    paper.PaperAnswer = "A,B,C";
    list.Add({paper, Paper("q", 3, 4)}, false);
    const TScanPaper working = *list.Take();

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(working.PaperAnswer, "A,B,C");
    const TTaskFinish finish = list.Finish(working);
    EXPECT_EQ(finish.Count, 0);
    EXPECT_FALSE(finish.SiblingPending);
}

// The latch releases all four workers together so they take from the list at the same moment.
// Every ID must be taken exactly once, and the list must end empty.
TEST(TaskListTest, ConcurrentWorkersNeverTakeOneEntryTwice) {
    constexpr int kEntries = 2000;
    constexpr int kWorkers = 4;
    TTaskList<TScanPaper> list;
    QList<TScanPaper> papers;
    for (int i = 0; i < kEntries; ++i) {
        papers.append(Paper(QString::number(i)));
    }
    list.Add(papers, false);

    std::vector<QStringList> takenBy(kWorkers);
    std::latch start(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            while (const auto taken = list.Take()) {
                takenBy[w].append(taken->ID);
                list.Finish(*taken);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    QStringList all;
    for (const QStringList& ids : takenBy) {
        all += ids;
    }
    EXPECT_EQ(all.size(), kEntries);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), kEntries);
    EXPECT_EQ(list.Count(), 0);
}

// These registries are shared by the whole process, so the test empties them at both ends. A
// record added through the list form keeps its GUID; a single record added without the flag gets a
// new one.
TEST(TaskListTest, ProcessRegistriesTakeOwnershipOfAddedRecords) {
    DetectTaskList.Clear();
    UploadTaskList.Clear();
    TDetectTaskData scanned;
    scanned.GUID = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    scanned.ID = "scan";
    TDetectTaskData restored;
    restored.ID = "restored";
    restored.GUID = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

    EXPECT_EQ(AddDetectTask({restored}, false), 1);
    EXPECT_EQ(AddDetectTask(scanned), 2);
    EXPECT_EQ(AddUploadTask(Paper("u"), true), 1);

    const QList<TDetectTaskData> tasks = DetectTaskList.Snapshot();
    EXPECT_EQ(tasks[0].GUID, restored.GUID);
    EXPECT_EQ(tasks[1].ID, "scan");
    EXPECT_NE(tasks[1].GUID, scanned.GUID);  // a scanned sheet is always a new task
    EXPECT_EQ(UploadTaskList.Count(), 1);
    DetectTaskList.Clear();
    UploadTaskList.Clear();
}

}  // namespace
}  // namespace tallisk
