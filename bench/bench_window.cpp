// The main window under load: start-up time to the scan page, and how long
// its thread is ever kept from its events while a folder scan of COUNT
// generated sheets (200 by default) is stored, recognised and uploaded
// against platform-sim. A 5 ms timer on the window's thread notes every gap
// between its ticks; the longest gap less the period is the longest time the
// window could not repaint or take a click.
//
//   bench-window [COUNT]        (offscreen; prints the figures)
#include "demo_client.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "main/frm_main.h"
#include "main/pages.h"
#include "pipeline/task_list.h"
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

    bench::DemoClient demo;
    sheetgen::GenerateOptions options;
    options.count = count;
    options.seed = 4242;
    if (!demo.start(options)) {
        return 1;
    }
    const QString code = QString::fromLatin1(bench::DemoClient::kPaperCode);
    bench::SilentDialogs dialogs;
    tallisk::ui::TMainWindowOptions windowOptions;
    windowOptions.service = demo.service.get();
    windowOptions.dialogs = &dialogs;
    windowOptions.setClock = [](const QDateTime&) { return false; };
    const QString stack = demo.stack();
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
        bench::runUntil([&] { return window.StartupDone(); }, 120000);
        const double startupMs = clock.nsecsElapsed() / 1e6;
        // The designed 200 ms delay before the sequence is part of it.
        std::printf("start-up to the scan page: %.0f ms (window thread: worst stall %.1f ms)\n",
                    startupMs, meter.worst());
        std::fflush(stdout);
        bench::runUntil([&] { return window.ChoosePaper(code); }, 60000);

        meter.start();
        clock.restart();
        bool scanned = false;
        QObject::connect(&window, &tallisk::ui::TfrmMain::scanFinished, [&] { scanned = true; });
        window.scanPage()->btnBeginScan->click();
        bench::runUntil([&] { return scanned; }, 3600000);
        const double scanSeconds = clock.nsecsElapsed() / 1e9;
        const double scanWorst = meter.worst();
        const auto count_of = [&](const char* sql) {
            QSqlQuery query(window.Connection());
            query.exec(QString::fromUtf8(sql));
            return query.next() ? query.value(0).toInt() : 0;
        };
        // Done when no sheet waits: every one uploaded or held for review.
        const bool done = bench::runUntil(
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
