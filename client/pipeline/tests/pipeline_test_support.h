// Helpers of the worker thread tests: a real local store with the schema and a
// headless host on the test's thread.
#pragma once

#include "foundation/log.h"
#include "pipeline/headless_host.h"
#include "pipeline/task_list.h"
#include "store/data_module.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <memory>

namespace tallisk::testing {

// A fresh installation folder with a local store and a host on this thread;
// both registries start and end empty.
class PipelineStoreTest : public InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        {
            TDM dm;
            ASSERT_TRUE(dm.connected());
            dm.UpdateDBBySQL();
        }
        host_ = makeHost();
        ASSERT_TRUE(host_->Connected());
        DiscardPendingLog();
    }
    void TearDown() override {
        host_.reset();
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        InstallFolderTest::TearDown();
    }
    virtual std::unique_ptr<THeadlessHost> makeHost() { return std::make_unique<THeadlessHost>(); }

    void exec(const QString& sql, const QVariantList& values) {
        QSqlQuery query(host_->Connection());
        ASSERT_TRUE(query.prepare(sql)) << sql.toStdString();
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        ASSERT_TRUE(query.exec()) << sql.toStdString();
    }
    void addBatch(const QString& id, int numCount, int det, int detErr, int upl, int uplErr) {
        exec(
            "insert into tBatchInfo (BatchID, NumCount, DetCount, DetErrCount, UplCount, "
            "UplErrCount) values (?,?,?,?,?,?)",
            {id, numCount, det, detErr, upl, uplErr});
    }
    void addPaper(const QString& id, const QString& batch, int det, int upl,
                  const QString& imageNameA = QString()) {
        exec(
            "insert into tScanPaperData (id, BatchId, PaperState, DetResult, UplResult, "
            "ImageNameA) values (?,?,?,?,?,?)",
            {id, batch, QStringLiteral("101-等待识别"), det, upl, imageNameA});
    }
    // One value of the first row, "<none>" without a row.
    QString value(const QString& sql, const QVariantList& values) {
        QSqlQuery query(host_->Connection());
        query.prepare(sql);
        for (const QVariant& v : values) {
            query.addBindValue(v);
        }
        if (!query.exec() || !query.next()) {
            return QStringLiteral("<none>");
        }
        return query.value(0).toString();
    }
    // "DetCount DetErrCount UplCount UplErrCount" of a batch.
    QString counters(const QString& batch) {
        return value(
            "select DetCount || ' ' || DetErrCount || ' ' || UplCount || ' ' || "
            "UplErrCount from tBatchInfo where BatchID = ?",
            {batch});
    }
    bool waitForNotices(int count, int timeoutMs = 30000) {
        return host_->WaitUntil([&]() { return host_->Notices().size() >= count; }, timeoutMs);
    }

    std::unique_ptr<THeadlessHost> host_;
};

}  // namespace tallisk::testing
