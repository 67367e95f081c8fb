// The headless main job end to end: a generated scanned stack, tallisk-cli
// process against platform-sim over real HTTP, and what the store, the
// platform and the object store hold afterwards.
#include "process_fixture.h"

namespace tallisk {
namespace {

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
