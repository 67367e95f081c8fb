// What the main window shows of a batch without its grid: the counts by
// standing for the records page's bar and the newest sheets for the scan
// page's strip, read from a real store filled by a scan session.
#include "scan/sheet_faces.h"

#include "scan/scan_session.h"
#include "scan_test_support.h"
#include "store/data_module.h"

namespace tallisk {
namespace {

class SheetFaces : public testing::ScanStoreTest {
  protected:
    void scan(const QString& batchId, int sheets) {
        session_ = std::make_unique<TScanSession>(*dm_, TScanOptions{true, false, 1});
        QString error;
        ASSERT_TRUE(session_->Begin(batchId, error)) << error.toStdString();
        for (int page = 1; page <= 2 * sheets; ++page) {
            session_->PageArrived(page, WritePage(*session_, page));
        }
    }
    void setState(const QString& batchId, int caption, const QString& state, int detResult,
                  int uplResult) {
        ASSERT_TRUE(dm_->RunSQL(
            "update tScanPaperData set PaperState = ?, DetResult = ?, UplResult = ? where "
            "BatchId = ? and Caption = ?",
            {state, detResult, uplResult, batchId, QString::number(caption)}));
    }

    std::unique_ptr<TScanSession> session_;
};

// A row of each kind the operator tells apart; a withdrawn or refused score
// and a withdrawal under way are where a naive prefix rule goes wrong.
struct StateCase {
    const char* state;
    int detResult;
    int uplResult;
    TFaceKind kind;
};
const StateCase kStates[] = {
    {"101-等待识别", 0, 0, TFaceKind::Waiting},
    {"100-识别成功", 1, 0, TFaceKind::Recognised},
    {"100-人工已确定", 1, 0, TFaceKind::Recognised},
    {"201-等待上传", 1, 0, TFaceKind::Recognised},
    {"201-等待上传", 1, 1, TFaceKind::Recognised},  // a withdrawal under way
    {"200-上传成功", 1, 1, TFaceKind::Uploaded},
    {"116-存在可疑填涂，需人工确定(3,17)", 0, 0, TFaceKind::Held},
    {"118-该考生本试卷已上传，需人工确定(20261214093000)", -1, 0, TFaceKind::Held},
    {"117-试卷与所选试卷不符(2026121401_0201_01_B)", 0, 0, TFaceKind::Held},
    {"105-获取试卷模板失败", 0, 0, TFaceKind::Failed},
    {"205-正面图像上传失败", 1, 0, TFaceKind::Failed},
    {"208-成绩已存在", 1, 1, TFaceKind::Failed},  // a withdrawal the platform refused
};

TEST_F(SheetFaces, EachStandingIsCountedOnceAndOnlyForItsBatch) {
    const int n = int(std::size(kStates));
    scan("20261214093000", n);
    for (int i = 0; i < n; ++i) {
        setState("20261214093000", i + 1, kStates[i].state, kStates[i].detResult,
                 kStates[i].uplResult);
    }
    // Another batch's sheets, waiting.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(dm_->RunSQL(
            "insert into tScanPaperData (id, BatchId, Caption, PaperState, DetResult, UplResult) "
            "values (?, '20261214100000', ?, '101-等待识别', 0, 0)",
            {QStringLiteral("other%1").arg(i), QString::number(i)}));
    }

    const QList<TSheetFace> faces = NewestSheets(dm_->connection(), "20261214093000", 100);
    ASSERT_EQ(faces.size(), n);
    TStandingCounts expected;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(faces[i].state, kStates[i].state);
        EXPECT_EQ(int(faces[i].kind), int(kStates[i].kind)) << kStates[i].state;
        switch (kStates[i].kind) {
            case TFaceKind::Uploaded:
                ++expected.uploaded;
                break;
            case TFaceKind::Held:
                ++expected.held;
                break;
            case TFaceKind::Failed:
                ++expected.failed;
                break;
            case TFaceKind::Waiting:
            case TFaceKind::Recognised:
                ++expected.waiting;
                break;
        }
    }
    const TStandingCounts counts = CountStandings(dm_->connection(), "20261214093000");
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(counts.total(), n);
    EXPECT_EQ(CountStandings(dm_->connection(), "20261214100000"), (TStandingCounts{0, 0, 0, 3}));
    EXPECT_EQ(CountStandings(dm_->connection(), "nope"), TStandingCounts{});
}

TEST_F(SheetFaces, TheNewestSheetsComeInScanOrderPastTheTenth) {
    scan("20261214093000", 12);
    const QList<TSheetFace> faces = NewestSheets(dm_->connection(), "20261214093000", 4);
    ASSERT_EQ(faces.size(), 4);
    // Captions are text: sorted as text, "9" would come after "12".
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(faces[i].caption, 9 + i);
        EXPECT_TRUE(faces[i].frontPath.endsWith(QString::number(2 * (9 + i) - 1) + ".jpg"))
            << faces[i].frontPath.toStdString();
    }
    EXPECT_TRUE(NewestSheets(dm_->connection(), "20261214093000", 0).isEmpty());
}

}  // namespace
}  // namespace tallisk
