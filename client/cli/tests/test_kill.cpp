// Kill at any moment: the headless job killed with SIGKILL while it signs in,
// scans, detects and uploads; each next run on the same folder goes on with
// the same batch, and the last one finishes every sheet: none lost, none
// stored twice, none uploaded twice with different content, the store whole.
#include "process_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>

#include <functional>

namespace tallisk {
namespace {

class Kill : public Process {
  protected:
    // Rows of the paper table that match, read while the job writes; 0
    // while the store or its table is not there yet.
    int count(const QString& where) const {
        const QString file = home() + "/DB/LocalDB.db";
        if (!QFile::exists(file)) {
            return 0;
        }
        const QString name = QUuid::createUuid().toString();
        int result = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(file);
            db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000");
            QSqlQuery query(db);
            if (db.open() && query.exec("select count(*) from tScanPaperData where " + where) &&
                query.next()) {
                result = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }
    int storedPages() const {
        QStringList pages;
        FindFiles(home() + "/Image", ".jpg", pages);
        return int(pages.size());
    }
    // The object store's copy of an object by its file name, empty when none.
    QByteArray storedObject(const QString& fileName) const {
        QDirIterator it(sim_->dataFolder() + "/oss", {fileName}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext()) {
            return {};
        }
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Starts the job and kills it (SIGKILL) once `reached` holds; true when it
// was killed, false when it ended first.
bool runAndKill(const QStringList& args, const QProcessEnvironment& environment,
                const std::function<bool()>& reached) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(TALLISK_CLI_PATH, args);
    if (!child.waitForStarted()) {
        return false;
    }
    QElapsedTimer guard;
    guard.start();
    while (child.state() == QProcess::Running && !reached() && guard.elapsed() < 120000) {
        child.waitForFinished(5);
    }
    if (child.state() != QProcess::Running) {
        return false;
    }
    child.kill();
    child.waitForFinished(10000);
    return true;
}

TEST_F(Kill, RunsKilledAtSeveralPointsAreFinishedByTheNextRun) {
    const Stack stack = makeStack(8, 41);
    ASSERT_EQ(stack.truths.size(), 8);
    const QStringList args = QStringList{"--home", home()} + processArgs(stack, stack.folder);

    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    const Point points[] = {
        {"starting", [] { return true; }},
        {"scanning", [this] { return storedPages() >= 5; }},
        {"detecting", [this] { return count("DetResult <> 0") >= 1; }},
        {"uploading", [this] { return count("UplResult = 1") >= 3; }},
        {"uploading the last sheets", [this] { return count("UplResult = 1") >= 6; }},
    };
    int kills = 0;
    for (const Point& point : points) {
        kills += runAndKill(args, environment(), point.reached) ? 1 : 0;
        if (QFile::exists(home() + "/DB/LocalDB.db")) {
            EXPECT_EQ(rows("pragma integrity_check"), QStringList{"ok"}) << point.name;
        }
    }
    EXPECT_GE(kills, 3) << "the job ended before most kill points";

    const CliOutcome last =
        testing::runCli(TALLISK_CLI_PATH, home(), processArgs(stack, stack.folder), environment());
    ASSERT_EQ(last.status, 0) << last.out.toStdString() << last.err.toStdString();
    EXPECT_TRUE(last.out.contains("8 sheets, 8 recognised, 8 uploaded")) << last.out.toStdString();
    EXPECT_EQ(rows("pragma integrity_check"), QStringList{"ok"});

    // One batch, one row per sheet of the stack, its counters those of the rows.
    EXPECT_EQ(rows("select NumCount, DetCount, DetErrCount, UplCount, UplErrCount from tBatchInfo"),
              QStringList{"8|8|0|8|0"});
    QStringList fronts;
    for (auto it = stack.truths.cbegin(); it != stack.truths.cend(); ++it) {
        fronts.append(it.key() + ".jpg");
    }
    EXPECT_EQ(rows("select ImageNameA from tScanPaperData order by ImageNameA"), fronts);
    EXPECT_EQ(rows("select distinct PaperState from tScanPaperData"), QStringList{"200-上传成功"});

    // Every sheet reached the platform, and whatever it received more than
    // once it received the same; the store holds the pages as detected.
    QMap<QString, QList<QJsonObject>> received;
    for (const QJsonObject& info : sim_->receivedScores()) {
        received[info.value("studentNumber").toString()].append(info);
    }
    for (auto it = stack.truths.cbegin(); it != stack.truths.cend(); ++it) {
        const QString number = QString::fromStdString(it->plan.admission);
        ASSERT_TRUE(received.contains(number)) << it.key().toStdString();
        for (const QJsonObject& info : received.value(number)) {
            EXPECT_EQ(info.value("objectiveStr").toString(), expectedAnswer(*it))
                << number.toStdString();
            EXPECT_EQ(info, received.value(number).front()) << number.toStdString();
        }
    }
    for (const QString& line : rows("select ImagePathA || '|' || ImagePathB from tScanPaperData")) {
        for (const QString& stored : line.split(u'|')) {
            QFile page(home() + "/Image/" + stored);
            ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << stored.toStdString();
            EXPECT_EQ(storedObject(QFileInfo(stored).fileName()), page.readAll())
                << stored.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(home() + "/Task.json"));
}

}  // namespace
}  // namespace tallisk
