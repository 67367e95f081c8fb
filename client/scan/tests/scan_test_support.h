// What the scan tests share: a store, empty registries before and after,
// the selection of a unified exam, and scanner-named pages written into a
// scan session.
#pragma once

#include "foundation/globals.h"
#include "pipeline/task_list.h"
#include "scan/scan_session.h"
#include "store_test_support.h"

#include <QFile>
#include <QString>

namespace tallisk::testing {

// A 26-character root: the adapter address and a batch id.
inline constexpr const char* kPageRoot = "A1B2C3D4E5F620261214093000";

class ScanStoreTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        PubBusinessInfo.CurrExamType = ExamTypes::Exam_Unified;
        PubBusinessInfo.CurrExamID = "E2601";
        PubBusinessInfo.CurrPaperId = "P1";
        PubBusinessInfo.CurrPaperOrder = "1";
    }
    void TearDown() override {
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        PubBusinessInfo = TPubBusinessInfo();
        StoreTest::TearDown();
    }

    // Writes page `number` of the session's batch (its text says which) and
    // returns its full path.
    static QString WritePage(const TScanSession& session, int number) {
        const QString file =
            session.BatchFolder() + u'/' + kPageRoot + QString::number(number) + ".jpg";
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("page " + QByteArray::number(number));
        }
        return file;
    }
};

}  // namespace tallisk::testing
