// The history clean-up window offscreen over a store of generated batches:
// the range choice, the links, the clean-up off the window's thread and
// what the list, the disk and the store look like afterwards.
#include "window_test_support.h"

#include "foundation/globals.h"
#include "housekeeping/frm_clean_history.h"
#include "pipeline/task_list.h"
#include "store/data_module.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace tallisk {
namespace {

using testing::RecordingDialogs;
using testing::WaitFor;

// A control found the way an assistive tool finds it: by its accessible name.
template <class Widget>
Widget* Named(QWidget* root, const QString& name) {
    for (Widget* widget : root->findChildren<Widget*>()) {
        if (widget->accessibleName() == name) {
            return widget;
        }
    }
    ADD_FAILURE() << "no control named " << name.toStdString();
    return nullptr;
}

QStringList CheckedRows(QTreeWidget* list) {
    QStringList ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked) {
            ids.append(list->topLevelItem(i)->text(0));
        }
    }
    return ids;
}

QStringList Rows(QTreeWidget* list) {
    QStringList ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        ids.append(list->topLevelItem(i)->text(0));
    }
    return ids;
}

class CleanHistoryWindow : public testing::InstallFolder {
  protected:
    void SetUp() override {
        InstallFolder::SetUp();
        dm_ = std::make_unique<TDM>();
        ASSERT_TRUE(dm_->connected());
        dm_->UpdateDBBySQL();
    }
    void TearDown() override {
        dm_.reset();
        InstallFolder::TearDown();
    }

    // A batch scanned `daysAgo` days ago with `papers` sheets on disk.
    void addBatch(const QString& batchId, int daysAgo, int papers) {
        const QString created = QDateTime::currentDateTime().addDays(-daysAgo).toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(
            dm_->RunSQL("insert into tBatchInfo (BatchID, NumCount, DetCount, UplCount, CreateDt) "
                        "values (?, ?, ?, ?, ?)",
                        {batchId, papers, papers, papers / 2, created}));
        QDir().mkpath(LoginInfo.ImagePath + batchId);
        for (int i = 0; i < papers; ++i) {
            const QString front = batchId + QStringLiteral("/%1.jpg").arg(2 * i + 1);
            const QString back = batchId + QStringLiteral("/%1.jpg").arg(2 * i + 2);
            for (const QString& page : {front, back}) {
                QFile file(LoginInfo.ImagePath + page);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("\xFF\xD8 image");
            }
            // Uploaded: nothing of the sheet is left to do.
            ASSERT_TRUE(dm_->RunSQL(
                "insert into tScanPaperData (id, BatchId, ImagePathA, ImagePathB, PaperState, "
                "DetResult, UplResult) values (?, ?, ?, ?, '200-上传成功', 1, 1)",
                {batchId + "-" + QString::number(i), batchId, front, back}));
        }
    }
    // Sheet `id` of the batch put in `state`.
    void setSheet(const QString& batchId, int sheet, const QString& state, int det, int upl) {
        ASSERT_TRUE(dm_->RunSQL(
            "update tScanPaperData set PaperState = ?, DetResult = ?, UplResult = ? where id = ?",
            {state, det, upl, batchId + "-" + QString::number(sheet)}));
    }
    QStringList batchesInStore() const {
        QStringList ids;
        QSqlQuery query(dm_->connection());
        query.exec("select BatchID from tBatchInfo order by BatchID desc");
        while (query.next()) {
            ids.append(query.value(0).toString());
        }
        return ids;
    }
    static qint64 lowDisk(const QString&) { return 1536; }
    static qint64 roomyDisk(const QString&) { return 100 * 1024; }

    std::unique_ptr<TDM> dm_;
};

TEST_F(CleanHistoryWindow, PresetChecksOldBatchesAndCleaningShrinksTheList) {
    addBatch("20261101080000", 40, 2);
    addBatch("20261201080000", 10, 3);
    addBatch("BUSY", 9, 1);
    addBatch("20261212080000", 2, 1);
    TDetectTaskData task;
    task.BatchId = "BUSY";
    AddDetectTask(task);

    RecordingDialogs dialogs;
    ui::TfrmClearHistoryData window(&dialogs, nullptr, &CleanHistoryWindow::lowDisk);
    window.show();
    EXPECT_EQ(window.windowTitle(), "清理历史数据");
    auto* list = Named<QTreeWidget>(&window, "批次列表");
    auto* range = Named<QComboBox>(&window, "清理范围");
    auto* clean = Named<QPushButton>(&window, "开始清理");
    ASSERT_TRUE(list && range && clean);

    // The summary warns about the disk, not about the sheets.
    EXPECT_TRUE(Named<QLabel>(&window, "磁盘可用空间")->font().bold());
    EXPECT_TRUE(Named<QLabel>(&window, "磁盘空间警告")->isVisible());
    EXPECT_FALSE(Named<QLabel>(&window, "已扫描张数")->font().bold());
    EXPECT_FALSE(Named<QLabel>(&window, "扫描张数警告")->isVisible());
    EXPECT_EQ(Named<QLabel>(&window, "已扫描张数")->text(), "2. 已扫描张数 (7 张) ");

    // Newest first; a week is kept when the window opens.
    EXPECT_EQ(Rows(list),
              QStringList({"BUSY", "20261212080000", "20261201080000", "20261101080000"}));
    EXPECT_EQ(range->currentText(), "保留最近一周");
    EXPECT_EQ(CheckedRows(list), QStringList({"BUSY", "20261201080000", "20261101080000"}));
    range->setCurrentText("保留最近15天");
    EXPECT_EQ(CheckedRows(list), QStringList{"20261101080000"});
    EXPECT_EQ(Named<QLabel>(&window, "勾选记录数")->text(), "勾选记录数：1");
    range->setCurrentText("保留最近一周");

    QTest::mouseClick(clean, Qt::LeftButton);
    EXPECT_EQ(dialogs.matching("确定清理勾选的批次号吗").size(), 1);
    ASSERT_TRUE(WaitFor([&] { return !window.walking(); }));

    EXPECT_EQ(Rows(list), QStringList({"BUSY", "20261212080000"}));
    EXPECT_EQ(batchesInStore(), QStringList({"BUSY", "20261212080000"}));
    EXPECT_FALSE(QFileInfo::exists(LoginInfo.ImagePath + "20261201080000"));
    EXPECT_TRUE(QFileInfo::exists(LoginInfo.ImagePath + "BUSY/1.jpg"));
    EXPECT_EQ(Named<QLabel>(&window, "清理状态")->text(), "成功清理 2 个批次");
    EXPECT_EQ(Named<QLabel>(&window, "已扫描张数")->text(), "2. 已扫描张数 (2 张) ");
    // The batch still in work is named to the operator.
    ASSERT_EQ(dialogs.matching("warn:").size(), 1);
    EXPECT_TRUE(dialogs.matching("warn:")[0].contains("BUSY"));
    EXPECT_TRUE(clean->isEnabled());
    if (qEnvironmentVariableIsSet("TALLISK_SHOTS")) {
        QDir().mkpath("/tmp/shots-cleanup");
        EXPECT_TRUE(window.grab().save("/tmp/shots-cleanup/clean_history_done.png"));
    }

    window.reject();
    EXPECT_EQ(window.result(), QDialog::Accepted) << "a clean-up happened";
}

// The operator's day: "全部清理" over a batch with sheets held for review,
// one with a failed upload and one done. The first question alone deletes
// nothing held; the second, whose default keeps them, names the counts.
TEST_F(CleanHistoryWindow, BatchesWithSheetsNotUploadedAreKeptUnlessTheSecondQuestionSaysDelete) {
    struct Case {
        const char* name;
        int choice;  // -1: the default
        QStringList left;
    };
    const Case cases[] = {
        {"default keeps", -1, {"HELD", "FAILED"}},
        {"keep", 0, {"HELD", "FAILED"}},
        {"delete", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm_->RunSQL("delete from tScanPaperData"));
        ASSERT_TRUE(dm_->RunSQL("delete from tBatchInfo"));
        addBatch("DONE", 20, 2);
        addBatch("HELD", 20, 3);
        setSheet("HELD", 0, "116-存在可疑填涂，需人工确定(3)", -1, 0);
        setSheet("HELD", 1, "107-准考证有异常", -1, 0);
        addBatch("FAILED", 20, 1);
        setSheet("FAILED", 0, "205-正面图像上传失败", 1, -1);

        RecordingDialogs dialogs;
        dialogs.choice = c.choice;
        ui::TfrmClearHistoryData window(&dialogs, nullptr, &CleanHistoryWindow::roomyDisk);
        window.show();
        auto* list = Named<QTreeWidget>(&window, "批次列表");
        ASSERT_TRUE(list);
        Named<QComboBox>(&window, "清理范围")->setCurrentText("全部清理");
        EXPECT_EQ(CheckedRows(list).size(), 3);
        QTest::mouseClick(Named<QPushButton>(&window, "开始清理"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !window.walking(); }));

        ASSERT_EQ(dialogs.matching("confirm: 确定清理勾选的批次号吗").size(), 1);
        const QStringList asked = dialogs.matching("choose: ");
        ASSERT_EQ(asked.size(), 1) << dialogs.asked.join('\n').toStdString();
        EXPECT_TRUE(asked[0].contains("有 2 个批次还有未上传的试卷")) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains("待审核 2 张，等待识别或上传 0 张，识别或上传失败 1 张"))
            << asked[0].toStdString();
        EXPECT_TRUE(asked[0].endsWith("[保留这些批次，只清理其余批次|连同未上传的试卷一起删除]"));

        EXPECT_EQ(batchesInStore(), c.left);
        EXPECT_EQ(Rows(list), c.left) << "the list is the store";
        for (const QString& batch : c.left) {
            EXPECT_TRUE(QFileInfo::exists(LoginInfo.ImagePath + batch + "/1.jpg"));
        }
        EXPECT_FALSE(QFileInfo::exists(LoginInfo.ImagePath + "DONE"));
        if (!c.left.isEmpty()) {
            EXPECT_EQ(Named<QLabel>(&window, "清理状态")->text(),
                      "成功清理 1 个批次，保留 2 个有未上传试卷的批次");
            EXPECT_EQ(dialogs.matching("inform: ").size(), 1);
        }
        window.reject();
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
}

// Opened by the start-up, the window never takes a batch holding sheets not
// uploaded: not preselected, not deleted when checked by hand, not asked about.
TEST_F(CleanHistoryWindow, TheStartupCleanUpNeverDeletesABatchWithSheetsNotUploaded) {
    addBatch("DONE", 30, 1);
    addBatch("WAITING", 30, 2);
    setSheet("WAITING", 1, "101-等待识别", 0, 0);
    RecordingDialogs dialogs;
    dialogs.choice = 1;  // "delete", were it asked
    QStringList preselected;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<ui::TfrmClearHistoryData*>(QApplication::activeModalWidget());
        if (window == nullptr) {
            return;
        }
        preselected = CheckedRows(window->batchList());
        window->ChooseRange(TCleanupRange::All);
        window->CheckAll();
        window->btnCleanClick();
        WaitFor([&] { return !window->walking(); });
        window->reject();
    });
    EXPECT_TRUE(ui::ShowHistoryCleanup(nullptr, true, &dialogs, &CleanHistoryWindow::lowDisk));
    EXPECT_EQ(preselected, QStringList{"DONE"});
    EXPECT_TRUE(dialogs.matching("choose: ").isEmpty());
    EXPECT_EQ(batchesInStore(), QStringList{"WAITING"});
    EXPECT_TRUE(QFileInfo::exists(LoginInfo.ImagePath + "WAITING/3.jpg"));
}

// The two questions as the operator sees them, for a look.
TEST_F(CleanHistoryWindow, QuestionsAsShown) {
    if (qEnvironmentVariableIsEmpty("TALLISK_SHOTS")) {
        GTEST_SKIP() << "only with TALLISK_SHOTS";
    }
    addBatch("20261201080000", 20, 27);
    for (int i = 0; i < 27; ++i) {
        setSheet("20261201080000", i, "116-存在可疑填涂，需人工确定(3)", -1, 0);
    }
    addBatch("20261202080000", 20, 2);
    RecordingDialogs dialogs;
    dialogs.choice = 0;
    ui::TfrmClearHistoryData window(&dialogs, nullptr, &CleanHistoryWindow::lowDisk);
    window.show();
    window.ChooseRange(TCleanupRange::All);
    window.btnCleanClick();
    ASSERT_TRUE(WaitFor([&] { return !window.walking(); }));
    const QString second = dialogs.matching("choose: ").value(0).mid(8).section(" [", 0, 0);
    ASSERT_FALSE(second.isEmpty());
    QDir().mkpath("/tmp/shots-cleanup");
    std::unique_ptr<QMessageBox> first(
        ui::ChoiceBox(&window, "确定清理勾选的批次号吗？", {"确定", "取消"}, 1));
    first->show();
    EXPECT_TRUE(first->grab().save("/tmp/shots-cleanup/question_1_confirm.png"));
    std::unique_ptr<QMessageBox> box(ui::ChoiceBox(
        &window, second, {"保留这些批次，只清理其余批次", "连同未上传的试卷一起删除"}, 0));
    box->show();
    EXPECT_TRUE(box->grab().save("/tmp/shots-cleanup/question_2_keep_or_delete.png"));
    EXPECT_TRUE(window.grab().save("/tmp/shots-cleanup/clean_history_kept.png"));
}

TEST_F(CleanHistoryWindow, LinksAndDoubleClickChangeTheChecks) {
    addBatch("B3", 20, 0);
    addBatch("B2", 3, 0);
    addBatch("B1", 1, 0);
    RecordingDialogs dialogs;
    dialogs.confirm = false;
    ui::TfrmClearHistoryData window(&dialogs, nullptr, &CleanHistoryWindow::roomyDisk);
    window.show();
    auto* list = Named<QTreeWidget>(&window, "批次列表");
    ASSERT_TRUE(list);
    EXPECT_EQ(CheckedRows(list), QStringList{"B3"});

    QTest::mouseClick(Named<QPushButton>(&window, "全选"), Qt::LeftButton);
    EXPECT_EQ(CheckedRows(list).size(), 3);
    QTest::mouseClick(Named<QPushButton>(&window, "全不选"), Qt::LeftButton);
    EXPECT_TRUE(CheckedRows(list).isEmpty());
    QTest::mouseClick(Named<QPushButton>(&window, "反选"), Qt::LeftButton);
    EXPECT_EQ(CheckedRows(list).size(), 3);

    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // A double click as the desktop delivers it: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(CheckedRows(list), QStringList({"B3", "B1"}));
    EXPECT_EQ(Named<QLabel>(&window, "勾选记录数")->text(), "勾选记录数：2");

    // Declined: nothing is deleted and the window closes as nothing happened.
    QTest::mouseClick(Named<QPushButton>(&window, "开始清理"), Qt::LeftButton);
    EXPECT_EQ(dialogs.matching("confirm:").size(), 1);
    EXPECT_FALSE(window.walking());
    EXPECT_EQ(batchesInStore().size(), 3);
    QTest::mouseClick(Named<QPushButton>(&window, "关闭"), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(CleanHistoryWindow, StartupOpensTheWindowOnlyWhenDue) {
    addBatch("B1", 20, 1);
    EXPECT_FALSE(ui::ShowHistoryCleanup(nullptr, true, nullptr, &CleanHistoryWindow::roomyDisk));

    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<ui::TfrmClearHistoryData*>(QApplication::activeModalWidget());
        opened = window != nullptr;
        if (window != nullptr) {
            window->reject();
        }
    });
    RecordingDialogs dialogs;
    EXPECT_FALSE(ui::ShowHistoryCleanup(nullptr, true, &dialogs, &CleanHistoryWindow::lowDisk));
    EXPECT_TRUE(opened);
    EXPECT_EQ(batchesInStore(), QStringList{"B1"});
}

TEST_F(CleanHistoryWindow, ManyBatchesAllListedAndShot) {
    {
        QSqlDatabase db = dm_->connection();
        ASSERT_TRUE(db.transaction());
        for (int i = 0; i < 300; ++i) {
            const QDateTime created = QDateTime::currentDateTime().addSecs(-i * 3600 * 5);
            ASSERT_TRUE(dm_->RunSQL(
                "insert into tBatchInfo (BatchID, NumCount, DetCount, UplCount, CreateDt) "
                "values (?, ?, ?, ?, ?)",
                {created.toString("yyyyMMddHHmmss"), 180 + i % 40, 175 + i % 40, 170 + i % 40,
                 i % 50 == 7 ? QVariant() : QVariant(created.toString("yyyy-MM-dd HH:mm:ss"))}));
        }
        ASSERT_TRUE(db.commit());
    }
    RecordingDialogs dialogs;
    ui::TfrmClearHistoryData window(&dialogs, nullptr, &CleanHistoryWindow::lowDisk);
    window.show();
    auto* list = Named<QTreeWidget>(&window, "批次列表");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->topLevelItemCount(), 300);
    // 5 hours apart: the week kept (7 whole days and today) holds 34 to 39
    // of them, one of which has no time and so is checked all the same.
    const int checked = int(CheckedRows(list).size());
    EXPECT_GE(checked, 300 - 39 + 1);
    EXPECT_LE(checked, 300 - 34 + 1);
    EXPECT_TRUE(Named<QLabel>(&window, "已扫描张数")->font().bold()) << "more than 50 000 sheets";

    if (qEnvironmentVariableIsSet("TALLISK_SHOTS")) {
        QDir().mkpath("/tmp/shots-cleanup");
        EXPECT_TRUE(window.grab().save("/tmp/shots-cleanup/clean_history.png"));
    }

    // Closing while the clean-up runs stops it after the batch in work; the
    // window goes only once the walk has ended, its list as the store is.
    QTest::mouseClick(Named<QPushButton>(&window, "全选"), Qt::LeftButton);
    QTest::mouseClick(Named<QPushButton>(&window, "开始清理"), Qt::LeftButton);
    ASSERT_TRUE(window.walking());
    window.reject();
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    EXPECT_FALSE(window.walking());
    const QStringList left = batchesInStore();
    EXPECT_EQ(Rows(list), left);
    EXPECT_EQ(window.result(), left.size() < 300 ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace
}  // namespace tallisk
