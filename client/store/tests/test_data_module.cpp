/*
 * Exercises TDM, the store's data module, against a fresh store that the StoreTest fixture opens
 * for each test. It covers the schema's columns, statement helpers that bind values and log
 * failures under a tagged prefix, list queries that fill the module's query models, and
 * connections opened per thread. Failure checks count lines in the pending log through
 * loggedLines, so SetUp discards what opening the store wrote and each assertion sees only its own
 * lines. The NoDatabase and DamagedDatabase fixtures build their own TDM in an install folder to
 * check that a store that cannot be opened, or is corrupt, is reported by path, keeps its bytes as
 * placed, and makes every later step fail and log.
 */
#include "store/data_module.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "store_test_support.h"
#include "test_support.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <thread>

namespace tallisk {
namespace {

using testing::columnNames;
using testing::InstallFolderTest;
using testing::rows;
using testing::StoreTest;

class DataModule : public StoreTest {
  protected:
    // Lines logged while the base fixture opened the store are discarded here, so the error counts
    // in each test include only what that test caused.
    void SetUp() override {
        StoreTest::SetUp();
        DiscardPendingLog();
    }
    // The business and sign-in globals are process-wide, so they are reset here; otherwise
    // AppendBatchID in a later test would pick up this test's exam or user.
    void TearDown() override {
        PubBusinessInfo = TPubBusinessInfo();
        LoginInfo.setSignIn({});
        StoreTest::TearDown();
    }
    // Fills only the columns that the list queries filter and sort on, with the values bound. A
    // failed insert records a fatal failure and returns from this helper.
    void addPaper(const char* id, const char* batch, int det, int upl) {
        ASSERT_TRUE(dm_->RunSQL(
            "insert into tScanPaperData (id, BatchId, DetResult, UplResult) values (?,?,?,?)",
            {id, batch, det, upl}));
    }
    // Collects the id column of every row of the model in row order, so a list's order can be
    // compared directly.
    static QStringList ids(const QSqlQueryModel& model) {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row) {
            result.append(model.record(row).value("id").toString());
        }
        return result;
    }
};

// The tBatchInfo columns are compared in exact order. tScanPaperData is checked by membership plus
// a count of 25, which leaves its order free but still catches an extra column.
TEST_F(DataModule, NewInstallationHasEveryColumn) {
    EXPECT_EQ(
        columnNames(dm_->connection(), "tBatchInfo"),
        QStringList({"BatchID", "NumCount", "DetCount", "UplCount", "UserID", "CreateDt",
                     "DetErrCount", "UplErrCount", "ExamId", "ExamName", "CourseID", "CourseName",
                     "PaperId", "PaperName", "ExamType", "ExamTypeName", "PaperOrder"}));
    const QStringList paperColumns = columnNames(dm_->connection(), "tScanPaperData");
    for (const char* column :
         {"id",         "BatchId",    "Caption",    "PaperState",    "ImageNameA",    "ImageNameB",
          "ImagePathA", "ImagePathB", "DetResult",  "UplResult",     "PaperQCode",    "PaperName",
          "GradeName",  "ClassName",  "StudentID",  "StudentNumber", "StudentName",   "PaperAnswer",
          "NoneFlag",   "OffSet",     "DetectJSON", "ExamCourseID",  "UnfilledCount", "IsLocalJSON",
          "DoubtJSON"}) {
        EXPECT_TRUE(paperColumns.contains(column)) << column;
    }
    EXPECT_EQ(paperColumns.size(), 25);
    EXPECT_EQ(columnNames(dm_->connection(), "tStudent").size(), 9);
}

// A misspelt keyword makes RunSQL return false and log exactly one line: the statement text, a
// comma, then the engine's syntax error. The bound update afterwards shows the connection still
// works after the failure.
TEST_F(DataModule, RunSQLLogsStatementAndEngineMessage) {
    EXPECT_FALSE(dm_->RunSQL("selec * from tBatchInfo"));
    const QStringList lines = loggedLines("[TDM.RunSQL][Error]");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines[0].contains(QRegularExpression("\\]selec \\* from tBatchInfo,.*syntax error")))
        << lines[0].toStdString();
    EXPECT_TRUE(dm_->RunSQL("update tBatchInfo set NumCount = ?", {1}));
}

// When no row matches, or the statement fails, ReturnFirstFields gives an empty QString rather
// than a null variant. Otherwise it gives the first column of the first row. Only the failing
// statement is logged.
TEST_F(DataModule, ReturnFirstFields) {
    addPaper("2019-11-05 08:14:03 001", "B1", 1, 0);
    const QVariant none =
        dm_->ReturnFirstFields("select id from tScanPaperData where BatchId = ?", {"B2"});
    EXPECT_EQ(none.typeId(), QMetaType::QString);
    EXPECT_EQ(none.toString(), "");
    EXPECT_EQ(
        dm_->ReturnFirstFields("select DetResult from tScanPaperData where BatchId = ?", {"B1"}),
        1);
    EXPECT_EQ(dm_->ReturnFirstFields("select nothing from nowhere").toString(), "");
    EXPECT_EQ(loggedLines("[TDM.ReturnFirstFields][Error]").size(), 1);
}

// Ids are arrival timestamps with a millisecond suffix, so ordering them as text gives arrival
// order. Rows are inserted out of that order, and the last one belongs to batch B2 and must never
// appear.
TEST_F(DataModule, PaperListsInArrivalOrder) {
    addPaper("2019-11-05 08:14:03 120", "B1", 1, 1);
    addPaper("2019-11-05 08:14:03 002", "B1", -1, 0);
    addPaper("2019-11-05 08:14:04 000", "B1", 1, -1);
    addPaper("2019-11-05 08:14:02 999", "B1", 0, 0);
    addPaper("2019-11-05 08:14:01 000", "B2", -1, 0);

    // In the OnlyErrors case, only the row whose DetResult and UplResult are both 1 (id ending 03
    // 120) is left out. Rows with -1, 0 or a mix of results stay, still in arrival order.
    struct Case {
        const char* name;
        const char* batch;
        bool onlyErrors;
        QStringList expected;
    } const cases[] = {
        {"All",
         "B1",
         false,
         {"2019-11-05 08:14:02 999", "2019-11-05 08:14:03 002", "2019-11-05 08:14:03 120",
          "2019-11-05 08:14:04 000"}},
        {"OnlyErrors",
         "B1",
         true,
         {"2019-11-05 08:14:02 999", "2019-11-05 08:14:03 002", "2019-11-05 08:14:04 000"}},
        {"QuoteInIdIsAValue", "B1' or '1'='1", false, {}},
    };
    // The case whose batch holds a quote and an always-true comparison must match nothing, which
    // shows the batch is bound as a value and not spliced into the SQL text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case refills the same model, so each expectation sees only the latest query.
        dm_->GetDataScanPaperData(dm_->aqyScanPaperData, c.batch, c.onlyErrors);
        EXPECT_EQ(ids(dm_->aqyScanPaperData), c.expected);
    }
}

// Quotes, a statement terminator and Chinese text in the globals must come back from tBatchInfo
// unchanged, showing that AppendBatchID binds them. The four counters start at 0, and ExamType is
// stored as a number.
TEST_F(DataModule, AppendBatchIDStoresQuotesUnchanged) {
    // The third sign-in value is the one that lands in UserID, quote included.
    LoginInfo.setSignIn({"ann", "", "U'1", "Ann", "token"});
    PubBusinessInfo.CurrExamType = ExamTypes::Exam_Unified;
    PubBusinessInfo.CurrExamID = "E1";
    PubBusinessInfo.CurrExamName = "O'Brien's \"final\" exam";
    PubBusinessInfo.CurrCourseID = "C1";
    PubBusinessInfo.CurrCourseName = "语文";
    PubBusinessInfo.CurrPaperId = "P1";
    PubBusinessInfo.CurrPaperName = "paper'); drop table tBatchInfo; --";
    PubBusinessInfo.CurrPaperOrder = "2";

    ASSERT_TRUE(dm_->AppendBatchID("20191105081403", "统考"));
    const QStringList stored = rows(
        dm_->connection(),
        "select BatchID, NumCount, DetCount, UplCount, UserID, DetErrCount, UplErrCount, ExamId, "
        "ExamName, CourseID, CourseName, PaperId, PaperName, ExamType, ExamTypeName, PaperOrder "
        "from tBatchInfo");
    EXPECT_EQ(stored, QStringList({"20191105081403|0|0|0|U'1|0|0|E1|O'Brien's \"final\" exam|C1|"
                                   "语文|P1|paper'); drop table tBatchInfo; --|2|统考|2"}));
    // AppendBatchID fills CreateDt itself, with text of the form yyyy-MM-dd hh:mm:ss.
    const QString created = dm_->ReturnFirstFields("select CreateDt from tBatchInfo").toString();
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(created).hasMatch())
        << created.toStdString();

    // A second insert of the same BatchID fails and logs once, so the table keeps each batch id
    // only once.
    EXPECT_FALSE(dm_->AppendBatchID("20191105081403", "统考")) << "a batch id is stored once";
    EXPECT_EQ(loggedLines("[TDM.AppendBatchID][Error]").size(), 1);
}

// An empty id lists every batch, largest id first: the 0301 batch heads the three. A given id
// lists only that batch.
TEST_F(DataModule, BatchListOneOrAll) {
    for (const char* id : {"20190101000000", "20190301000000", "20190201000000"}) {
        ASSERT_TRUE(dm_->AppendBatchID(id, ""));
    }
    dm_->GetDataTbatchInfo("");
    ASSERT_EQ(dm_->aqyBatchInfo.rowCount(), 3);
    EXPECT_EQ(dm_->aqyBatchInfo.record(0).value("BatchID").toString(), "20190301000000");
    dm_->GetDataTbatchInfo("20190201000000");
    EXPECT_EQ(dm_->aqyBatchInfo.rowCount(), 1);

    // With the table gone, GetDataTbatchInfo throws EDatabaseError instead of logging and
    // returning.
    ASSERT_TRUE(dm_->RunSQL("drop table tBatchInfo"));
    EXPECT_THROW(dm_->GetDataTbatchInfo(""), EDatabaseError) << "opening errors reach the caller";
}

TEST_F(DataModule, StudentListAndQueryErrors) {
    // The three students have a null room, an empty room and R1. StudentNumber is set to the
    // room's length (0, 0, 2) so the rows can be told apart. kStudentListSql returns the two
    // without a room and logs nothing.
    for (const QVariant& room : {QVariant(), QVariant(""), QVariant("R1")}) {
        ASSERT_TRUE(
            dm_->RunSQL("insert into tStudent (StudentNumber, ExaminationRoom) values (?,?)",
                        {QString::number(room.isNull() ? 0 : room.toString().size()), room}));
    }
    dm_->GetDataBySQL(dm_->aqyStudent, TDM::kStudentListSql);
    EXPECT_EQ(dm_->aqyStudent.rowCount(), 2) << "no room: null or empty";
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());

    // Unlike GetDataTbatchInfo, GetDataBySQL logs a failed open once under its own tag instead of
    // throwing.
    dm_->GetDataBySQL(dm_->aqyPublic, "select * from missing");
    EXPECT_EQ(loggedLines("[TDM.GetDataBySQL][Error]").size(), 1);
}

// The worker opens its own connection through CreateAdoConn instead of sharing dm_'s, and still
// reads the row written on the main thread. The join comes before seen is read, so the captured
// string is not raced.
TEST_F(DataModule, WorkerThreadReadsOverConnectionOfItsOwn) {
    addPaper("2019-11-05 08:14:03 001", "B1", 1, 0);
    QString seen;
    std::thread worker([&seen] {
        const auto own = TDM::CreateAdoConn();
        QSqlQuery query(own->database());
        if (query.exec("select BatchId from tScanPaperData") && query.next()) {
            seen = query.value(0).toString();
        }
    });
    worker.join();
    EXPECT_EQ(seen, "B1");
}

// Provides the install folder but opens no store, so each test builds its own TDM.
class NoDatabase : public InstallFolderTest {};

TEST_F(NoDatabase, EveryStepFailsAndIsLogged) {
    QFile blocker(home() + "DB");  // a file where the database folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Constructing TDM fails to open and logs once under DataModuleCreate. Each later call then
    // fails by itself and logs once under its own tag, without throwing.
    TDM dm;
    EXPECT_FALSE(dm.connected());
    dm.UpdateDBBySQL();
    EXPECT_FALSE(dm.RunSQL("select 1"));
    EXPECT_FALSE(dm.AppendBatchID("20190101000000", ""));
    EXPECT_EQ(loggedLines("[TDM.DataModuleCreate][Error]").size(), 1);
    EXPECT_EQ(loggedLines("[TDM.UpdateDBBySQL][Error]").size(), 1);
    EXPECT_EQ(loggedLines("[TDM.RunSQL][Error]").size(), 1);
    EXPECT_EQ(loggedLines("[TDM.AppendBatchID][Error]").size(), 1);
}

// A store whose file is not a database, or a database whose pages do not
// hold together, must be named to the operator and left as it is.
class DamagedDatabase : public InstallFolderTest {
  protected:
    // Clears the lines the damaged stores left in the pending log before the base teardown runs.
    void TearDown() override {
        DiscardPendingLog();
        InstallFolderTest::TearDown();
    }
    // The bytes of a real store of 300 papers, closed.
    QByteArray realDatabase() {
        {
            // Creates the schema and writes 300 rows of 1000-character JSON so the file spans many
            // pages. The inner scope destroys the module before the file's bytes are read.
            TDM dm;
            dm.UpdateDBBySQL();
            const QString json(1000, u'j');
            for (int i = 0; i < 300; ++i) {
                EXPECT_TRUE(
                    dm.RunSQL("insert into tScanPaperData (id, BatchId, DetectJSON) "
                              "values (?,?,?)",
                              {QString::number(i), "B1", json}));
            }
        }
        return readFile(LoginInfo.AdoConnStr);
    }
    // Removes any write-ahead log and shared-memory files beside the store, so no page can be
    // recovered from them, then writes the given bytes as the whole store.
    void place(const QByteArray& bytes) {
        for (const char* suffix : {"-wal", "-shm"}) {
            QFile::remove(LoginInfo.AdoConnStr + suffix);
        }
        QFile file(LoginInfo.AdoConnStr);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A damaged store is reported by its full path, followed by the fixed wording.
    bool namesDamagedFile(const QString& text) const {
        return text.contains(LoginInfo.AdoConnStr + " is damaged; it was left as it is");
    }
};

TEST_F(DamagedDatabase, OpeningNamesTheFileAndLeavesItAsItIs) {
    QByteArray randomBytes(64 * 1024, '\0');
    // A fixed seed gives the same 64 KiB of noise on every run.
    QRandomGenerator random(20191105);
    for (char& byte : randomBytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    const QByteArray real = realDatabase();
    // More than 200 KiB, so cutting the file in half cuts through pages of paper rows.
    ASSERT_GT(real.size(), 200 * 1024);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", randomBytes},
        {"truncated database", real.left(real.size() / 2)},
    };
    // For each case, opening fails and the file is named in openError. An independent
    // TDbConnection names it too, exactly one DataModuleCreate line names it, and afterwards the
    // file's bytes are exactly as placed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.bytes);
        DiscardPendingLog();
        {
            TDM dm;
            EXPECT_FALSE(dm.connected());
            EXPECT_TRUE(namesDamagedFile(dm.openError())) << dm.openError().toStdString();
            dm.UpdateDBBySQL();
            EXPECT_FALSE(dm.AppendBatchID("20190101000000", ""));
            const TDbConnection worker(LoginInfo.AdoConnStr);
            EXPECT_FALSE(worker.isOpen());
            EXPECT_TRUE(namesDamagedFile(worker.errorText())) << worker.errorText().toStdString();
        }
        const QStringList lines = loggedLines("[TDM.DataModuleCreate][Error]");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(namesDamagedFile(lines[0])) << lines[0].toStdString();
        EXPECT_TRUE(readFile(LoginInfo.AdoConnStr) == c.bytes);
    }
}

TEST_F(DamagedDatabase, DamagedPageFoundByALaterStatementNamesTheFile) {
    // The schema on the first page reads; a page of the papers' rows, three
    // quarters into the file, is overwritten.
    QByteArray bytes = realDatabase();
    const qsizetype pageSize = 4096;
    // This is the page index three quarters of the way in, rounded down: a 400 KiB file of 100
    // pages gives page 75, well past the first page that holds the schema.
    const qsizetype page = bytes.size() / pageSize * 3 / 4;
    // Fills that page with one repeated byte so its structure no longer reads.
    bytes.replace(page * pageSize, pageSize, QByteArray(pageSize, '\xA5'));
    place(bytes);
    DiscardPendingLog();
    TDM dm;
    // Opening still succeeds because the damaged page is read only when a statement reaches those
    // rows.
    ASSERT_TRUE(dm.connected()) << dm.openError().toStdString();
    // The update visits every paper row, so it reaches the overwritten page and fails with a
    // message naming the file.
    EXPECT_FALSE(dm.RunSQL("update tScanPaperData set NoneFlag = 1"));
    const QStringList lines = loggedLines("[TDM.RunSQL][Error]");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(namesDamagedFile(lines[0])) << lines[0].toStdString();
}

}  // namespace
}  // namespace tallisk
