// The main window under load: start-up time to the scan page, and how long
// its thread is ever kept from its events while a folder scan of COUNT
// generated sheets (200 by default) is stored, recognised and uploaded
// against platform-sim. A 5 ms timer on the window's thread notes every gap
// between its ticks; the longest gap less the period is the longest time the
// window could not repaint or take a click.
//
//   bench-window [COUNT]        (offscreen; prints the figures)
#include "common/operator_dialogs.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "main/frm_main.h"
#include "main/pages.h"
#include "pipeline/task_list.h"
#include "platform_sim_process.h"
#include "scanner/folder_scanner.h"
#include "service/web_service.h"

#include "generator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class SilentDialogs : public tallisk::ui::TOperatorDialogs {
  public:
    bool Confirm(QWidget*, const QString&) override { return true; }
    void Inform(QWidget*, const QString& text) override { print("inform", text); }
    void Warn(QWidget*, const QString& text) override { print("warn", text); }
    void Error(QWidget*, const QString& text) override { print("error", text); }

  private:
    static void print(const char* kind, const QString& text) {
        std::printf("%s: %s\n", kind, qPrintable(text));
    }
};

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The gaps between the ticks of a timer on this thread.
class StallMeter : public QObject {
  public:
    static constexpr int kPeriodMs = 5;
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0) {
                gaps_.push_back((now - last_) / 1e6);
            }
            last_ = now;
        });
    }
    void start() {
        gaps_.clear();
        last_ = 0;
        clock_.start();
        timer_.start(kPeriodMs);
    }
    void stop() { timer_.stop(); }
    double worst() const {
        return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end()) - kPeriodMs;
    }
    double percentile(double p) const {
        if (gaps_.empty()) {
            return 0;
        }
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::size_t(p * double(sorted.size() - 1))] - kPeriodMs;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> gaps_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tallisk::KeepImageMemory();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    tallisk::PlatformSim sim{QStringLiteral(PLATFORM_SIM_PATH)};
    if (!dir.isValid() || !sim.start()) {
        std::fprintf(stderr, "platform-sim did not start\n");
        return 1;
    }
    sheetgen::GenerateOptions options;
    options.layout = 1;
    options.count = count;
    options.seed = 4242;
    options.outDir = (dir.path() + "/stack").toStdString();
    options.scannerNames = true;
    sheetgen::generateStack(options);
    const QString code = QStringLiteral("2026121401_0201_01_A");
    QDir().mkpath(sim.dataFolder() + "/templates");
    QFile::copy(dir.path() + "/stack/template.json",
                sim.dataFolder() + "/templates/" + code + ".json");

    const QString home = dir.path() + "/client";
    QDir().mkpath(home);
    tallisk::SetInstallFolder(home);
    QFile config(home + "/config.ini");
    config.open(QIODevice::WriteOnly);
    config.write(sim.clientConfig() + "\n[SYSTEM]\nExamType=1\n");
    config.close();
    tallisk::ClearSettingsCache();
    tallisk::ReadStartupSettings();

    tallisk::TWebServiceClass service;
    const auto answer = service.userLogin("demo", "demo123", "0");
    if (!answer || answer->result != "00") {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    tallisk::ZELK_WebService = &service;
    SilentDialogs dialogs;
    tallisk::ui::TMainWindowOptions windowOptions;
    windowOptions.service = &service;
    windowOptions.dialogs = &dialogs;
    windowOptions.setClock = [](const QDateTime&) { return false; };
    const QString stack = dir.path() + "/stack";
    windowOptions.createScanner = [stack]() -> std::unique_ptr<tallisk::TScannerControl> {
        return std::make_unique<tallisk::TFolderScanner>(stack);
    };

    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    {
        tallisk::ui::TfrmMain window(windowOptions);
        window.show();
        meter.start();
        runUntil([&] { return window.StartupDone(); }, 120000);
        const double startupMs = clock.nsecsElapsed() / 1e6;
        // The designed 200 ms delay before the sequence is part of it.
        std::printf("start-up to the scan page: %.0f ms (window thread: worst stall %.1f ms)\n",
                    startupMs, meter.worst());
        std::fflush(stdout);
        runUntil([&] { return window.ChoosePaper(code); }, 60000);

        meter.start();
        clock.restart();
        bool scanned = false;
        QObject::connect(&window, &tallisk::ui::TfrmMain::scanFinished, [&] { scanned = true; });
        window.scanPage()->btnBeginScan->click();
        runUntil([&] { return scanned; }, 3600000);
        const double scanSeconds = clock.nsecsElapsed() / 1e9;
        const double scanWorst = meter.worst();
        const auto count_of = [&](const char* sql) {
            QSqlQuery query(window.Connection());
            query.exec(QString::fromUtf8(sql));
            return query.next() ? query.value(0).toInt() : 0;
        };
        // Done when no sheet waits: every one uploaded or held for review.
        const bool done = runUntil(
            [&] {
                return tallisk::DetectTaskList.Count() == 0 &&
                       tallisk::UploadTaskList.Count() == 0 &&
                       count_of(
                           "select count(*) from tScanPaperData where PaperState like "
                           "'101-%' or PaperState like '201-%'") == 0;
            },
            3600000);
        const int uploaded = count_of("select count(*) from tScanPaperData where UplResult = 1");
        const double allSeconds = clock.nsecsElapsed() / 1e9;
        meter.stop();
        std::printf(
            "scan of %d sheets: %.1f s (%.1f sheets/s); nothing waiting after %.1f s "
            "(%.2f sheets/s), %d uploaded, %d held for review%s\n",
            count, scanSeconds, count / scanSeconds, allSeconds, count / allSeconds, uploaded,
            count - uploaded, done ? "" : " -- work still waiting");
        std::fflush(stdout);
        std::printf(
            "window thread during the scan: worst stall %.1f ms; over the whole run: "
            "worst %.1f ms, 99th percentile %.1f ms, median %.1f ms\n",
            scanWorst, meter.worst(), meter.percentile(0.99), meter.percentile(0.5));
        status = done ? 0 : 1;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    tallisk::ZELK_WebService = nullptr;
    tallisk::DiscardPendingLog();
    return status;
}
