// The headless main job end to end: a generated scanned stack, tallisk-cli
// process against platform-sim over real HTTP, and what the store, the
// platform and the object store hold afterwards.
#include "foundation/common.h"
#include "platform_sim_suite.h"
#include "test_support.h"

#include "documents.h"
#include "generator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tallisk {
namespace {

using testing::CliOutcome;

// Generated sheets in a scanner-named stack, with their truth by front page.
struct Stack {
    QString folder;
    QString paperCode;
    QMap<QString, sheetgen::SheetTruth> truths;  // by front page name without ".jpg"
};

Stack generate(const QString& folder, int count, std::uint64_t seed) {
    sheetgen::GenerateOptions options;
    options.layout = 1;
    options.count = count;
    options.seed = seed;
    options.outDir = folder.toStdString();
    options.scannerNames = true;
    options.marks.hardRate = 0;
    options.marks.absentRate = 0;
    // Sheets fed turned and back side first are turned and swapped by the
    // detection before anything is read.
    options.scan.upsideDownRate = 0.3;
    options.scan.backFirstRate = 0.3;
    options.scan.clean = true;
    sheetgen::generateStack(options);

    Stack stack;
    stack.folder = folder;
    for (const auto& entry : std::filesystem::directory_iterator(options.outDir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".truth.json")) {
            std::ifstream in(entry.path());
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            const sheetgen::SheetTruth truth = sheetgen::parseTruth(text);
            stack.paperCode = QString::fromStdString(truth.paperCode);
            stack.truths.insert(QString::fromStdString(name.substr(0, name.size() - 11)), truth);
        }
    }
    return stack;
}

// The answer text the platform must receive for a sheet: item number, ".",
// the letters of the intended options ("*" for none), in template order.
QString expectedAnswer(const sheetgen::SheetTruth& truth) {
    QStringList items;
    for (const sheetgen::ItemTruth& item : truth.plan.items) {
        QString letters;
        for (std::size_t i = 0; i < item.intended.size(); ++i) {
            if (item.intended[i] == '1') {
                letters += QChar(u'A' + int(i));
            }
        }
        items.append(QString::number(item.number) + u'.' + (letters.isEmpty() ? "*" : letters));
    }
    return items.join(u',');
}

class Process : public testing::PlatformSimSuite<> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(home()));
        QFile config(home() + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(sim_->clientConfig());
        config.write("[THREAD]\nUPCOUNT=2\n");
    }

    // Generates a stack and gives the demo paper its template.
    Stack makeStack(int count, std::uint64_t seed) {
        Stack stack = generate(dir_.path() + "/stack", count, seed);
        const QString templates = sim_->dataFolder() + "/templates";
        QDir().mkpath(templates);
        QFile::remove(templates + u'/' + stack.paperCode + ".json");
        EXPECT_TRUE(QFile::copy(stack.folder + "/template.json",
                                templates + u'/' + stack.paperCode + ".json"));
        return stack;
    }

    QStringList processArgs(const Stack& stack, const QString& folder) const {
        return {"process",
                "--user",
                "demo",
                "--exam-type",
                "2",
                "--exam",
                "E2601",
                "--paper",
                stack.paperCode,
                "--readings",
                dir_.path() + "/readings",
                folder};
    }
    static QProcessEnvironment environment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TALLISK_PASSWORD", "demo123");
        return environment;
    }

    // Rows of a query on the installation's database, values joined by "|".
    QStringList rows(const QString& sql) const {
        const QString name = QUuid::createUuid().toString();
        QStringList result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(home() + "/DB/LocalDB.db");
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i) {
                    values.append(query.value(i).toString());
                }
                result.append(values.join(u'|'));
            }
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

    // What the platform received since it started, by student number.
    static QMap<QString, QJsonObject> receivedScores() {
        QMap<QString, QJsonObject> scores;
        for (const QJsonObject& info : sim_->receivedScores()) {
            scores.insert(info.value("studentNumber").toString(), info);
        }
        return scores;
    }

    QString home() const { return dir_.path() + "/home"; }

    QTemporaryDir dir_;
};

TEST_F(Process, CleanStackIsRecognisedAndUploadedAsPrinted) {
    const Stack stack = makeStack(6, 31);
    ASSERT_EQ(stack.truths.size(), 6);
    const CliOutcome outcome =
        testing::runCli(TALLISK_CLI_PATH, home(), processArgs(stack, stack.folder), environment());
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("6 sheets, 6 recognised, 6 uploaded"))
        << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains("    6  200-上传成功")) << outcome.out.toStdString();

    EXPECT_EQ(rows("select NumCount, DetCount, DetErrCount, UplCount, UplErrCount, ExamId, "
                   "PaperId from tBatchInfo"),
              QStringList{"6|6|0|6|0|E2601|" + stack.paperCode});

    // Every sheet reached the platform with the admission number and the
    // answers as printed, and its two images reached the store.
    const QMap<QString, QJsonObject> received = receivedScores();
    for (auto it = stack.truths.cbegin(); it != stack.truths.cend(); ++it) {
        const QString number = QString::fromStdString(it->plan.admission);
        ASSERT_TRUE(received.contains(number)) << it.key().toStdString();
        const QJsonObject info = received.value(number);
        EXPECT_EQ(info.value("objectiveStr").toString(), expectedAnswer(*it))
            << number.toStdString();
        EXPECT_EQ(info.value("qrcodeStr").toString(), stack.paperCode);
        EXPECT_EQ(info.value("examId").toString(), "E2601");
        EXPECT_EQ(info.value("examCrousId").toString(), "ECE2601K02");
        EXPECT_EQ(info.value("uploadFilesPathA").toString(),
                  "/2026/E2601/K02/" + it.key() + ".jpg");
        EXPECT_TRUE(QFile::exists(dir_.path() + "/readings/" + it.key() + ".json"));
    }
    const QStringList states = rows("select distinct PaperState from tScanPaperData");
    EXPECT_EQ(states, QStringList{"200-上传成功"});
    EXPECT_FALSE(QFile::exists(home() + "/Task.json"));
}

TEST_F(Process, InterruptedRunLeavesTasksForTheNextRun) {
    const Stack stack = makeStack(12, 32);
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(TALLISK_CLI_PATH, QStringList{"--home", home()} + processArgs(stack, stack.folder));
    ASSERT_TRUE(first.waitForStarted());
    // Interrupted as soon as two sheets are stored, while most still wait.
    const auto storedPages = [this] {
        QStringList pages;
        FindFiles(home() + "/Image", ".jpg", pages);
        return pages.size();
    };
    while (first.state() == QProcess::Running && storedPages() < 4) {
        first.waitForFinished(10);
    }
    if (first.state() == QProcess::Running) {
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(120000));
    }
    const QString out = QString::fromUtf8(first.readAllStandardOutput());

    if (out.contains("interrupted")) {
        ASSERT_TRUE(QFile::exists(home() + "/Task.json"));
        const QString empty = dir_.path() + "/empty";
        QDir().mkpath(empty);
        const CliOutcome second =
            testing::runCli(TALLISK_CLI_PATH, home(), processArgs(stack, empty), environment());
        ASSERT_EQ(second.status, 0) << second.err.toStdString();
        EXPECT_TRUE(second.out.contains("restored from Task.json")) << second.out.toStdString();
    }
    // Either way every sheet the first run stored (an interruption also stops
    // the feed) ends detected and uploaded.
    const QStringList firstBatch = rows("select BatchID from tBatchInfo order by BatchID");
    ASSERT_FALSE(firstBatch.isEmpty());
    const QStringList counts = rows(
        "select count(*), sum(DetResult), sum(UplResult) from tScanPaperData where "
        "BatchId = '" +
        firstBatch.front() + "'");
    ASSERT_EQ(counts.size(), 1);
    const QString stored = counts.front().section(u'|', 0, 0);
    EXPECT_GT(stored.toInt(), 0);
    EXPECT_EQ(counts.front(), stored + u'|' + stored + u'|' + stored) << out.toStdString();
}

TEST_F(Process, UsageErrors) {
    struct Case {
        QStringList args;
        int status;
    };
    const QString folder = dir_.path();
    const Case cases[] = {
        {{"process", folder}, 2},                                 // no exam type
        {{"process", "--exam-type", "5", folder}, 2},             // no such exam type
        {{"process", "--exam-type", "2", folder}, 2},             // unified exam without id
        {{"process", "--exam-type", "1"}, 2},                     // no folder
        {{"process", "--exam-type", "1", folder + "/none"}, 1},   // folder missing
        {{"process", "--exam-type", "1", "--bogus", folder}, 2},  // unknown option
    };
    for (const Case& c : cases) {
        const CliOutcome outcome = testing::runCli(TALLISK_CLI_PATH, home(), c.args, environment());
        EXPECT_EQ(outcome.status, c.status) << c.args.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace tallisk
