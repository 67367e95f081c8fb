// A stored paper opened for review: the records the review window works on.
#include "review/review_store.h"

#include "pipeline/task_list.h"
#include "scan/scan_session.h"
#include "scan_test_support.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

class ReviewStore : public testing::ScanStoreTest {};

TEST_F(ReviewStore, AReviewedSheetKeepsTheMatchingRateOfItsStoredReading) {
    // The upload reports the rate to the platform ("MinSubjectMatchingRate=9"):
    // a reviewed sheet sent with 0 would read as a sheet of another subject.
    TScanSession session(*dm_, TScanOptions{true, false, 1});
    QString error;
    ASSERT_TRUE(session.Begin("20261215083000", error)) << error.toStdString();
    session.PageArrived(1, WritePage(session, 1));
    session.PageArrived(2, WritePage(session, 2));
    DetectTaskList.Clear();
    const QString id =
        dm_->ReturnFirstFields("select id from tScanPaperData where Caption = '1'").toString();
    ASSERT_FALSE(id.isEmpty());

    struct Case {
        const char* name;
        const char* reading;
        double rate;
    };
    const Case cases[] = {
        {"a rate read", R"({"d_Code":1,"d_SubjectMatchingRate":"0.870000","d_Type":3})", 0.87},
        {"no title to match", R"({"d_Code":1,"d_SubjectMatchingRate":"","d_Type":3})", 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm_->RunSQL("update tScanPaperData set DetectJson = ? where id = ?",
                    {QString::fromUtf8(c.reading), id});
        const std::optional<TPaperToReview> records = PaperToReview(dm_->connection(), id, true);
        ASSERT_TRUE(records.has_value());
        EXPECT_DOUBLE_EQ(records->paper.MinSubjectMatchingRate, c.rate);
    }
}

}  // namespace
}  // namespace tallisk
