/*
 * Checks that TDM::UpdateDBBySQL brings a store with an old schema up to date. Columns are added
 * and dropped, the auto-increment id becomes text, failure counters become success counters, old
 * indexes, the view and unused tables go, and images move under the image folder with paths stored
 * relative to it. The tests run both with the engine's own column drop and with a table rebuild,
 * chosen through setRebuildToDropColumns. The image move is recorded as CHANG_IMAGE_PATH=1 in the
 * settings file; with that flag already set, images stay where they are. A second run must leave
 * the schema, data, images and log untouched.
 */
#include "store/data_module.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "store_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

namespace tallisk {
namespace {

using testing::columnNames;
using testing::InstallFolderTest;
using testing::rows;

// An installation whose database holds only the base columns of the
// delivered file, with an auto-increment id, full image paths, old counters,
// old indexes, a view and the tables that are no longer used.
class OldDatabase : public InstallFolderTest {
  protected:
    // The old store is built through a raw TDbConnection so no upgrade runs during setup. Each of
    // the five image files holds its own name as content, for later checks.
    void SetUp() override {
        InstallFolderTest::SetUp();
        oldImages_ = home() + "old-images/";
        ASSERT_TRUE(QDir().mkpath(oldImages_));
        ASSERT_TRUE(QDir().mkpath(home() + "DB"));
        for (const char* name : {"a1.jpg", "b1.jpg", "a2.jpg", "b2.jpg", "a3.jpg"}) {
            writeImage(oldImages_ + name, name);
        }
        {
            // Goes out of scope, and so closes, before any TDM opens the same file.
            const TDbConnection raw(LoginInfo.AdoConnStr);
            ASSERT_TRUE(raw.isOpen());
            QSqlQuery q(raw.database());
            for (const QString& sql : {
                     QString(
                         "create table tBatchInfo (BatchID Text(50), NumCount int, DetCount int, "
                         "UplCount int, UserID Text(50), ErrCount int)"),
                     QString(
                         "create table tScanPaperData (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "BatchId Text(50), PaperState Text(50), ImagePathA LongText, "
                         "ImagePathB LongText, DetResult int, UplResult int, PaperQCode Text(50), "
                         "PaperName Text(50), GradeName Text(50), ClassName Text(50), "
                         "StudentID Text(50), StudentNumber Text(50), StudentName Text(50), "
                         "PaperAnswer LongText, NoneFlag int, OffSet LongText, "
                         "ProjectID Text(20), CoursID Text(20), UserId Text(20))"),
                     QString("create index BatchID on tBatchInfo(BatchID)"),
                     QString("create index UserID on tScanPaperData(UserId)"),
                     QString("create index PaperQCode on tScanPaperData(PaperQCode)"),
                     QString("create index Answer on tScanPaperData(PaperAnswer)"),
                     QString("create table tTestPaperModel (x int)"),
                     QString("create table TPAPERPICTURE (x int)"),
                     QString("create view vPapers as select id, CoursID from tScanPaperData"),
                     QString("insert into tBatchInfo values ('B1', 10, 2, 3, 'U1', 4)"),
                     QString("insert into tBatchInfo values ('B2', 5, 0, 5, 'U1', 0)"),
                 }) {
                ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
            }
            // The second paper's B path has spaces around it, which the upgrade trims; the third
            // paper has no B image. Ids 1 to 3 come from the auto-increment column.
            const QVariantList papers[] = {
                {"B1", oldImages_ + "a1.jpg", oldImages_ + "b1.jpg", "P1", "C1", "U1"},
                {"B1", oldImages_ + "a2.jpg", "  " + oldImages_ + "b2.jpg  ", "P1", "C1", "U1"},
                {"B2", oldImages_ + "a3.jpg", QVariant(), "P2", "C2", "U2"},
            };
            for (const QVariantList& paper : papers) {
                q.prepare(
                    "insert into tScanPaperData (BatchId, ImagePathA, ImagePathB, ProjectID, "
                    "CoursID, UserId, PaperAnswer) values (?,?,?,?,?,?,'1.A,2.B')");
                for (const QVariant& value : paper) {
                    q.addBindValue(value);
                }
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        // The copy of b2.jpg cannot be made: a folder stands in its place.
        ASSERT_TRUE(QDir().mkpath(LoginInfo.ImagePath + "B1/b2.jpg"));
    }

    static void writeImage(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Schema and data, to compare one run with the next.
    static QStringList snapshot(const QSqlDatabase& db) {
        // sqlite_master ordered by name catches any table, index or view that is added or altered,
        // and the table rows catch any rewrite of the data.
        QStringList all =
            rows(db, "select type, name, tbl_name, sql from sqlite_master order by name");
        all += rows(db, "select * from tBatchInfo order by BatchID");
        all += rows(db, "select * from tScanPaperData order by id");
        all += rows(db, "select * from tStudent");
        return all;
    }

    QString oldImages_;
};

// The parameter chooses how columns are dropped: false uses the engine's drop, true rebuilds the
// table.
class UpgradeFromBase : public OldDatabase, public ::testing::WithParamInterface<bool> {};

TEST_P(UpgradeFromBase, EndsWithEveryColumnAndRelocatedImages) {
    {
        TDM dm;
        dm.setRebuildToDropColumns(GetParam());
        dm.UpdateDBBySQL();
        const QSqlDatabase db = dm.connection();

        // Kept columns keep their old order and new ones follow. ErrCount leaves tBatchInfo, and
        // ProjectID, CoursID and UserId leave tScanPaperData.
        EXPECT_EQ(columnNames(db, "tBatchInfo"),
                  QStringList({"BatchID", "NumCount", "DetCount", "UplCount", "UserID", "CreateDt",
                               "DetErrCount", "UplErrCount", "ExamId", "ExamName", "CourseID",
                               "CourseName", "PaperId", "PaperName", "ExamType", "ExamTypeName",
                               "PaperOrder"}));
        EXPECT_EQ(columnNames(db, "tScanPaperData"),
                  QStringList(
                      {"id",         "BatchId",      "PaperState",    "ImagePathA",  "ImagePathB",
                       "DetResult",  "UplResult",    "PaperQCode",    "PaperName",   "GradeName",
                       "ClassName",  "StudentID",    "StudentNumber", "StudentName", "PaperAnswer",
                       "NoneFlag",   "OffSet",       "Caption",       "DetectJSON",  "ImageNameA",
                       "ImageNameB", "ExamCourseID", "UnfilledCount", "IsLocalJSON", "DoubtJSON"}));
        EXPECT_EQ(columnNames(db, "tStudent").size(), 9);
        // Of the old indexes only Answer survives and StudentNumber is added. The view and both
        // unused tables are gone.
        EXPECT_EQ(rows(db,
                       "select type, name from sqlite_master where name not like 'sqlite_%' "
                       "order by name"),
                  QStringList({"index|Answer", "index|StudentNumber", "table|tBatchInfo",
                               "table|tScanPaperData", "table|tStudent"}));
        // id is declared Text(50), and typeof in the next check shows the stored values are text
        // as well.
        EXPECT_EQ(
            rows(db, "select type from pragma_table_info('tScanPaperData') where name = 'id'"),
            QStringList({"Text(50)"}));

        // The old DetCount and UplCount counted failures.
        EXPECT_EQ(rows(db,
                       "select BatchID, NumCount, DetCount, DetErrCount, UplCount, UplErrCount "
                       "from tBatchInfo order by BatchID"),
                  QStringList({"B1|10|8|2|7|3", "B2|5|5|0|0|5"}));
        // Paths become relative to the image folder, under the batch's folder, and the name
        // columns take the bare file name. A null B path stays null in both.
        EXPECT_EQ(rows(db,
                       "select id, typeof(id), BatchId, ImagePathA, ImagePathB, ImageNameA, "
                       "ImageNameB, PaperAnswer from tScanPaperData order by id"),
                  QStringList({"1|text|B1|B1/a1.jpg|B1/b1.jpg|a1.jpg|b1.jpg|1.A,2.B",
                               "2|text|B1|B1/a2.jpg|B1/b2.jpg|a2.jpg|b2.jpg|1.A,2.B",
                               "3|text|B2|B2/a3.jpg|<null>|a3.jpg|<null>|1.A,2.B"}));
    }
    // Each moved file still holds its own name as content, so the right image reached the right
    // batch folder.
    for (const char* moved : {"B1/a1.jpg", "B1/b1.jpg", "B1/a2.jpg", "B2/a3.jpg"}) {
        EXPECT_EQ(readFile(LoginInfo.ImagePath + moved), QFileInfo(moved).fileName().toUtf8());
    }
    // Only b2.jpg remains in the old folder, which shows each file copied successfully is removed
    // from there.
    EXPECT_EQ(QDir(oldImages_).entryList(QDir::Files), QStringList({"b2.jpg"}))
        << "the file that could not be copied stays";
    // The one failed move is logged with its source path.
    const QStringList failedMoves = loggedLines(QStringLiteral("图像移动失败："));
    ASSERT_EQ(failedMoves.size(), 1);
    EXPECT_TRUE(failedMoves[0].endsWith(QStringLiteral("[TDM.UpdateDBBySQL][Error]图像移动失败：") +
                                        oldImages_ + "b2.jpg"))
        << failedMoves[0].toStdString();
    // This flag is what keeps a later run from moving images again.
    EXPECT_TRUE(readFile(SettingsFileName()).contains("CHANG_IMAGE_PATH=1"));
}

TEST_P(UpgradeFromBase, SecondRunChangesNothing) {
    QStringList first;
    {
        TDM dm;
        dm.setRebuildToDropColumns(GetParam());
        dm.UpdateDBBySQL();
        first = snapshot(dm.connection());
    }
    const QStringList imageFiles = QDir(LoginInfo.ImagePath + "B1").entryList();
    DiscardPendingLog();
    // Rereading the settings file makes the flag stored by the first run, not cached state, decide
    // the image step. Discarding the log leaves only the second run's lines.
    ClearSettingsCache();

    TDM dm;
    dm.setRebuildToDropColumns(GetParam());
    dm.UpdateDBBySQL();
    EXPECT_EQ(snapshot(dm.connection()), first);
    EXPECT_EQ(QDir(LoginInfo.ImagePath + "B1").entryList(), imageFiles);
    EXPECT_EQ(PendingLogLines(), QStringList()) << "no statement runs, nothing fails";
}

// Names the two instances ByEngine and ByRebuild after the parameter.
INSTANTIATE_TEST_SUITE_P(DropColumn, UpgradeFromBase, ::testing::Values(false, true),
                         [](const auto& paramInfo) {
                             return std::string(paramInfo.param ? "ByRebuild" : "ByEngine");
                         });

// With the flag already set, all five images stay in the old folder and the paths stay absolute.
TEST_F(OldDatabase, ImagesStayWhenAlreadyRelocated) {
    writeConfig("[SYSTEM]\r\nCHANG_IMAGE_PATH=1\r\n");
    TDM dm;
    dm.UpdateDBBySQL();
    EXPECT_EQ(QDir(oldImages_).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(rows(dm.connection(), "select ImagePathA from tScanPaperData where id = '1'"),
              QStringList({oldImages_ + "a1.jpg"}));
}

// A BatchId of ../escape would place the copy outside the image folder. The upgrade leaves that
// image and its absolute path alone and logs the source path once. The new row takes id 4, after
// the three rows from SetUp.
TEST_F(OldDatabase, BatchIdThatLeavesImageFolderIsRefused) {
    writeImage(oldImages_ + "a4.jpg", "a4");
    {
        const TDbConnection raw(LoginInfo.AdoConnStr);
        QSqlQuery q(raw.database());
        q.prepare("insert into tScanPaperData (BatchId, ImagePathA) values (?, ?)");
        q.addBindValue("../escape");
        q.addBindValue(oldImages_ + "a4.jpg");
        ASSERT_TRUE(q.exec());
    }
    TDM dm;
    dm.UpdateDBBySQL();
    EXPECT_TRUE(QFileInfo::exists(oldImages_ + "a4.jpg"));
    EXPECT_FALSE(QFileInfo::exists(home() + "escape"));
    EXPECT_EQ(rows(dm.connection(), "select ImagePathA from tScanPaperData where id = '4'"),
              QStringList({oldImages_ + "a4.jpg"}));
    EXPECT_EQ(loggedLines(oldImages_ + "a4.jpg").size(), 1);
}

// The upgrade's roster index statement fails, is logged once through RunSQL with its text, and the
// later steps still add the new columns of tStudent and tScanPaperData.
TEST_F(OldDatabase, FailedStatementIsLoggedAndUpgradeGoesOn) {
    {
        // Index names are global in SQLite: this one blocks the roster index.
        const TDbConnection raw(LoginInfo.AdoConnStr);
        QSqlQuery q(raw.database());
        ASSERT_TRUE(q.exec("create index StudentNumber on tBatchInfo(UserID)"));
    }
    TDM dm;
    dm.UpdateDBBySQL();
    const QStringList failed = loggedLines("[TDM.RunSQL][Error]");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains("]Create INDEX StudentNumber on tStudent(StudentNumber),"));
    EXPECT_TRUE(columnNames(dm.connection(), "tStudent").contains("ExaminationSeat"));
    EXPECT_TRUE(columnNames(dm.connection(), "tScanPaperData").contains("IsLocalJSON"));
}

// With rebuild chosen, an index on ProjectID would be lost by a rebuild without that column. The
// rebuild is undone and logged once, so ProjectID stays, CoursID still goes, and all three rows
// remain.
TEST_F(OldDatabase, RebuildThatWouldLoseAnIndexIsUndone) {
    {
        // An index on a column to be dropped, under a name the upgrade keeps.
        const TDbConnection raw(LoginInfo.AdoConnStr);
        QSqlQuery q(raw.database());
        ASSERT_TRUE(q.exec("create index ByProject on tScanPaperData(ProjectID)"));
    }
    TDM dm;
    dm.setRebuildToDropColumns(true);
    dm.UpdateDBBySQL();
    const QStringList columns = columnNames(dm.connection(), "tScanPaperData");
    EXPECT_TRUE(columns.contains("ProjectID")) << "kept, as the engine's own drop would";
    EXPECT_FALSE(columns.contains("CoursID"));
    EXPECT_EQ(rows(dm.connection(), "select count(*) from tScanPaperData"), QStringList({"3"}));
    EXPECT_EQ(loggedLines("rebuild of tScanPaperData undone").size(), 1);
}

}  // namespace
}  // namespace tallisk
