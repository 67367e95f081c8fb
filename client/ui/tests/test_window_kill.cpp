// The window's scan killed: the main window scanning a folder of pages is
// killed (SIGKILL) while it stores, detects and uploads; the next start of the
// window finishes every stored sheet, none reaches the platform twice with
// different content, and the store stays whole. The window runs in a child
// process: this same program, told by its environment to be the child.
#include "window_test_support.h"

#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "main/frm_main.h"
#include "main/pages.h"
#include "pipeline/task_list.h"
#include "scanner/folder_scanner.h"
#include "service/web_service.h"

#include "generator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

namespace tallisk {
namespace {

using testing::WaitFor;

constexpr const char* kChildHome = "TALLISK_KILL_CHILD_HOME";
constexpr const char* kChildStack = "TALLISK_KILL_CHILD_STACK";
constexpr const char* kPaperCode = "2026121401_0201_01_A";

// One value of a query on the installation's store, read beside the window
// while it writes; -1 while the store or its tables are not there.
int Probe(const QString& home, const QString& sql) {
    const QString file = home + "/DB/LocalDB.db";
    if (!QFile::exists(file)) {
        return -1;
    }
    const QString name = QUuid::createUuid().toString();
    int value = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=2000");
        QSqlQuery query(db);
        if (db.open() && query.exec(sql) && query.next()) {
            value = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// A sheet is finished when it went up, or when it is held because the same
// student's sheet of this paper went up already (the stack is scanned again).
const char* const kUnfinished =
    "select count(*) from tScanPaperData where not ((DetResult = 1 and UplResult = 1) or "
    "PaperState like '118-%')";

// The child: the main window on the installation folder of kChildHome. With
// kChildStack it scans that folder; without, it only starts, which restores
// what a killed run left. Either way it runs until nothing waits, then
// closes as the operator would (unless killed first). Registered only in the
// child, so that the test list holds nothing the parent does not run itself.
class WindowChild : public ::testing::Test {
  public:
    void TestBody() override;
};

const bool kChildRegistered = [] {
    if (qEnvironmentVariableIsEmpty(kChildHome)) {
        return false;
    }
    ::testing::RegisterTest("WindowKillChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new WindowChild; });
    return true;
}();

void WindowChild::TestBody() {
    const QString home = qEnvironmentVariable(kChildHome);
    SetInstallFolder(home);
    ClearSettingsCache();
    ReadStartupSettings();
    TWebServiceClass service;
    const auto answer = service.userLogin("demo", "demo123", "0");
    ASSERT_TRUE(answer && answer->result == "00");
    ZELK_WebService = &service;

    testing::RecordingDialogs dialogs;
    const QString stack = qEnvironmentVariable(kChildStack);
    ui::TMainWindowOptions options;
    options.service = &service;
    options.dialogs = &dialogs;
    options.freeSpace = [](const QString&) { return qint64(100000); };
    options.setClock = [](const QDateTime&) { return false; };
    options.createScanner = [stack]() -> std::unique_ptr<TScannerControl> {
        return std::make_unique<TFolderScanner>(stack);
    };
    options.startDelayMs = 0;
    auto window = std::make_unique<ui::TfrmMain>(options);
    window->show();
    ASSERT_TRUE(WaitFor([&] { return window->StartupDone(); }));
    if (!stack.isEmpty()) {
        ASSERT_TRUE(WaitFor([&] { return window->ChoosePaper(kPaperCode); }));
        window->scanPage()->btnBeginScan->click();
        EXPECT_TRUE(WaitFor([&] { return !window->IsScanning(); }, 300000));
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            return DetectTaskList.Count() == 0 && UploadTaskList.Count() == 0 &&
                   Probe(home, kUnfinished) == 0;
        },
        300000));
    bool done = false;
    QObject::connect(window.get(), &ui::TfrmMain::shutdownFinished, [&done] { done = true; });
    window->close();
    EXPECT_TRUE(WaitFor([&done] { return done; }));
    window.reset();
    ZELK_WebService = nullptr;
}

class WindowKill : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    // Starts this program as the window's child; kills it (SIGKILL) once
    // `reached` holds. True when it was killed, false when it ended first.
    bool runChild(const QString& stack, const std::function<bool()>& reached) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildHome, home());
        environment.insert(kChildStack, stack);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=WindowKillChild.Run"});
        if (!child.waitForStarted()) {
            return false;
        }
        QElapsedTimer guard;
        guard.start();
        while (child.state() == QProcess::Running && !reached() && guard.elapsed() < 300000) {
            child.waitForFinished(5);
        }
        if (child.state() != QProcess::Running) {
            lastOutput_ = QString::fromUtf8(child.readAllStandardOutput());
            return false;
        }
        child.kill();
        child.waitForFinished(10000);
        return true;
    }
    int probe(const QString& sql) const { return Probe(home(), sql); }

    QString lastOutput_;
};

TEST_F(WindowKill, ScanKilledAtSeveralPointsIsFinishedByTheNextStart) {
    configure(sim_->clientConfig() + "\n[SYSTEM]\nExamType=1\n");
    sheetgen::GenerateOptions generate;
    generate.layout = 1;
    generate.count = 6;
    generate.seed = 81;
    generate.outDir = (scratch() + "/stack").toStdString();
    generate.scannerNames = true;
    generate.marks.hardRate = 0;
    generate.marks.absentRate = 0;
    generate.scan.upsideDownRate = 0.3;
    generate.scan.backFirstRate = 0.3;
    generate.scan.clean = true;
    sheetgen::generateStack(generate);
    const QString templates = sim_->dataFolder() + "/templates";
    QDir().mkpath(templates);
    QFile::remove(templates + "/" + kPaperCode + ".json");
    ASSERT_TRUE(
        QFile::copy(scratch() + "/stack/template.json", templates + "/" + kPaperCode + ".json"));
    const QString stack = scratch() + "/stack";

    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    const auto pages = [this] {
        QStringList files;
        FindFiles(home() + "Image", ".jpg", files);
        return files.size();
    };
    // Each scan stores the stack as a new batch; the kills come later in each.
    const Point points[] = {
        {"scanning", [&] { return pages() >= 3; }},
        {"detecting",
         [this] {
             return probe(
                        "select count(*) from tScanPaperData where "
                        "DetResult <> 0") >= 2;
         }},
        {"uploading",
         [this] {
             return probe(
                        "select count(*) from tScanPaperData where "
                        "UplResult = 1") >= 5;
         }},
    };
    int kills = 0;
    for (const Point& point : points) {
        kills += runChild(stack, point.reached) ? 1 : 0;
        EXPECT_EQ(probe("select count(*) from (select 1 from pragma_integrity_check where "
                        "integrity_check = 'ok')"),
                  1)
            << point.name;
    }
    EXPECT_GE(kills, 2);

    // The next start finishes what the killed scans stored.
    EXPECT_FALSE(runChild(QString(), [] { return false; })) << "the start hung";
    EXPECT_EQ(probe(kUnfinished), 0) << lastOutput_.toStdString();
    EXPECT_GT(probe("select count(*) from tScanPaperData"), 0);
    EXPECT_EQ(probe("select count(*) from tBatchInfo b where NumCount <> (select count(*) from "
                    "tScanPaperData p where p.BatchId = b.BatchID) or DetCount + DetErrCount <> "
                    "NumCount or UplCount <> DetCount"),
              0);
    EXPECT_EQ(probe("select count(*) from (select 1 from pragma_integrity_check where "
                    "integrity_check = 'ok')"),
              1);
    EXPECT_EQ(probe("select count(*) from tScanPaperData where PaperState <> '200-上传成功' and "
                    "PaperState not like '118-%'"),
              0);
    // The stack scanned again: its students' sheets, already up, wait for the
    // operator instead of going up a second time.
    EXPECT_GT(probe("select count(*) from tScanPaperData where PaperState like '118-%'"), 0);
    EXPECT_GE(probe("select count(*) from tScanPaperData where PaperState = '200-上传成功'"), 6);

    // A sheet that did reach the platform from several batches (scanned again
    // before the first went up) reached it with the same content each time.
    QMap<QString, QJsonObject> first;
    for (const QJsonObject& info : sim_->receivedScores()) {
        const QString number = info.value("studentNumber").toString();
        if (!first.contains(number)) {
            first.insert(number, info);
        }
        EXPECT_EQ(info, first.value(number)) << number.toStdString();
    }
    EXPECT_EQ(first.size(), 6);
}

}  // namespace
}  // namespace tallisk
