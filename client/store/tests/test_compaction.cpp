/*
 * Tests CompactDatabase on a store that has just lost most of its rows. The fixture writes 300
 * paper rows, each with a 2000-character answer, and then deletes all but ten, leaving free pages
 * for a compaction to reclaim. A successful run must shrink the file, clear a leftover temporary
 * file, and keep the rows, the file's integrity and WAL mode. A run blocked by another open
 * connection, or given a missing file, must fail and leave the file byte for byte as it was.
 */
#include "store/data_module.h"

#include "foundation/globals.h"
#include "store_test_support.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

namespace tallisk {
namespace {

using testing::InstallFolderTest;
using testing::rows;

class Compaction : public InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        TDM dm;
        dm.UpdateDBBySQL();
        const QString filler(2000, u'x');
        ASSERT_TRUE(dm.connection().transaction());
        // One transaction, so the 300 inserts are committed together.
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(
                dm.RunSQL("insert into tScanPaperData (id, BatchId, PaperAnswer) values (?,?,?)",
                          {QString::number(i), "B1", filler}));
        }
        ASSERT_TRUE(dm.connection().commit());
        // The ids are the texts "0" to "299". The cast keeps 0 through 9, so ten rows remain.
        ASSERT_TRUE(dm.RunSQL("delete from tScanPaperData where cast(id as int) >= 10"));
    }
    QByteArray fileHash() const {
        return QCryptographicHash::hash(readFile(LoginInfo.AdoConnStr), QCryptographicHash::Sha256);
    }
    QString temporary() const { return home() + "DB/Temp.db"; }
};

TEST_F(Compaction, ReplacesFileWithCompleteSmallerCopy) {
    const qint64 before = QFileInfo(LoginInfo.AdoConnStr).size();
    QFile stale(temporary());  // left by an earlier failed run
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    ASSERT_TRUE(CompactDatabase(LoginInfo.AdoConnStr, QString()));
    EXPECT_LT(QFileInfo(LoginInfo.AdoConnStr).size(), before);
    EXPECT_FALSE(QFileInfo::exists(temporary()));

    TDM dm;
    EXPECT_EQ(rows(dm.connection(), "select count(*) from tScanPaperData"), QStringList({"10"}));
    EXPECT_EQ(rows(dm.connection(), "pragma integrity_check"), QStringList({"ok"}));
    EXPECT_EQ(rows(dm.connection(), "pragma journal_mode"), QStringList({"wal"}));
}

TEST_F(Compaction, FailsWhileAnotherConnectionWrites) {
    const TDbConnection other(LoginInfo.AdoConnStr);
    QSqlDatabase db = other.database();
    ASSERT_TRUE(db.transaction());
    QSqlQuery insert(db);
    ASSERT_TRUE(insert.exec("insert into tScanPaperData (id, BatchId) values ('late', 'B1')"));
    // The hash is taken while the other transaction is still open and compared after the refused
    // compaction.
    const QByteArray before = fileHash();

    EXPECT_FALSE(CompactDatabase(LoginInfo.AdoConnStr, QString()));
    EXPECT_EQ(fileHash(), before);
    EXPECT_FALSE(QFileInfo::exists(temporary()));

    ASSERT_TRUE(db.commit()) << db.lastError().text().toStdString();
    // The ten kept rows plus 'late' make 11, so the other writer's work survives.
    EXPECT_EQ(rows(db, "select count(*) from tScanPaperData"), QStringList({"11"}));
}

TEST_F(Compaction, FailsWhileTheDataModuleIsOpen) {
    TDM dm;
    // Opening the batch list leaves a query of the module open on the file.
    dm.GetDataTbatchInfo("");
    const QByteArray before = fileHash();
    EXPECT_FALSE(CompactDatabase(LoginInfo.AdoConnStr, QString()));
    EXPECT_EQ(fileHash(), before);
    // The module can still write after the refused compaction.
    EXPECT_TRUE(dm.RunSQL("insert into tBatchInfo (BatchID) values ('after')"));
}

TEST_F(Compaction, MissingFileFails) {
    EXPECT_FALSE(CompactDatabase(home() + "DB/none.db", QString()));
    // Failing on a missing file must not create it.
    EXPECT_FALSE(QFileInfo::exists(home() + "DB/none.db"));
}

}  // namespace
}  // namespace tallisk
