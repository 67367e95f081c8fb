// What the window benchmarks share: an operator who says yes to everything,
// a wait that runs the event loop, and a client installation signed in to a
// platform-sim that knows the template of a generated stack of layout 1.
#pragma once

#include "common/operator_dialogs.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "platform_sim_process.h"
#include "service/web_service.h"

#include "generator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

class SilentDialogs : public tallisk::ui::TOperatorDialogs {
  public:
    int asked = 0;
    bool Confirm(QWidget*, const QString&) override {
        ++asked;
        return true;
    }
    void Inform(QWidget*, const QString& text) override { print("inform", text); }
    void Warn(QWidget*, const QString& text) override { print("warn", text); }
    void Error(QWidget*, const QString& text) override { print("error", text); }
    // The default answer, as an operator pressing Enter gives it.
    int Choose(QWidget*, const QString& text, const QStringList&, int defaultChoice,
               int = -1) override {
        ++asked;
        print("choose", text);
        return defaultChoice;
    }

  private:
    static void print(const char* kind, const QString& text) {
        std::printf("%s: %s\n", kind, qPrintable(text));
    }
};

inline bool runUntil(const std::function<bool()>& done, int timeoutMs) {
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

// platform-sim, a generated stack in <dir>/stack whose template the platform
// serves as `kPaperCode`, and an installation in <dir>/client signed in as
// the demo user (tallisk::ZELK_WebService points at `service`).
class DemoClient {
  public:
    static constexpr const char* kPaperCode = "2026121401_0201_01_A";

    // False (after a message) when platform-sim or the sign-in failed.
    bool start(sheetgen::GenerateOptions options) {
        if (!dir.isValid() || !sim.start()) {
            std::fprintf(stderr, "platform-sim did not start\n");
            return false;
        }
        options.layout = 1;
        options.outDir = stack().toStdString();
        options.scannerNames = true;
        sheetgen::generateStack(options);
        QDir().mkpath(sim.dataFolder() + "/templates");
        QFile::copy(stack() + "/template.json",
                    sim.dataFolder() + "/templates/" + kPaperCode + ".json");

        const QString home = dir.path() + "/client";
        QDir().mkpath(home);
        tallisk::SetInstallFolder(home);
        QFile config(home + "/config.ini");
        config.open(QIODevice::WriteOnly);
        config.write(sim.clientConfig() + "\n[SYSTEM]\nExamType=1\n");
        config.close();
        tallisk::ClearSettingsCache();
        tallisk::ReadStartupSettings();

        service = std::make_unique<tallisk::TWebServiceClass>();
        const auto answer = service->userLogin("demo", "demo123", "0");
        if (!answer || answer->result != "00") {
            std::fprintf(stderr, "sign-in failed\n");
            return false;
        }
        tallisk::ZELK_WebService = service.get();
        return true;
    }
    ~DemoClient() { tallisk::ZELK_WebService = nullptr; }

    QString stack() const { return dir.path() + "/stack"; }

    QTemporaryDir dir;
    tallisk::PlatformSim sim{QStringLiteral(PLATFORM_SIM_PATH)};
    std::unique_ptr<tallisk::TWebServiceClass> service;
};

}  // namespace bench
