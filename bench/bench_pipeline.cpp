// The whole pipeline as the main job runs it: tallisk-cli process on a
// generated scanned stack against platform-sim on 127.0.0.1, one detection
// thread and three upload threads. The time is the job's own measure, from
// the first stored sheet to the last finished upload; sheets per second is
// the figure that must stay well above a duplex scanner's feed (about 1.7
// sheets per second at 100 sheets a minute).
#include "generator.h"
#include "platform_sim_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kSheets = 60;

struct Fixture {
    QTemporaryDir dir;
    tallisk::PlatformSim sim{QStringLiteral(PLATFORM_SIM_PATH)};
    QString paperCode;
    bool ready = false;
};

Fixture* fixture = nullptr;

void prepare() {
    fixture = new Fixture;
    if (!fixture->dir.isValid() || !fixture->sim.start()) {
        return;
    }
    sheetgen::GenerateOptions options;
    options.layout = 1;
    options.count = kSheets;
    options.seed = 4242;
    options.outDir = (fixture->dir.path() + "/stack").toStdString();
    options.scannerNames = true;
    sheetgen::generateStack(options);
    // The layout's paper code is a demo paper's; its template goes where
    // platform-sim serves it from.
    const QString code = QString::fromStdString(sheetgen::builtInLayout(1).paperCode);
    QDir().mkpath(fixture->sim.dataFolder() + "/templates");
    QFile::copy(fixture->dir.path() + "/stack/template.json",
                fixture->sim.dataFolder() + "/templates/" + code + ".json");
    fixture->paperCode = code;
    fixture->ready = true;
}

void BM_HeadlessScan(benchmark::State& state) {
    if (!fixture->ready) {
        state.SkipWithError("platform-sim or the stack is not ready");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        // A fresh installation per run, so that nothing is cached.
        const QString home = fixture->dir.path() + QStringLiteral("/home%1").arg(++run);
        QDir().mkpath(home);
        QFile config(home + "/config.ini");
        config.open(QIODevice::WriteOnly);
        config.write(fixture->sim.clientConfig());
        config.write("[THREAD]\nUPCOUNT=3\n");
        config.close();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TALLISK_PASSWORD", "demo123");
        process.setProcessEnvironment(environment);
        process.start(TALLISK_CLI_PATH,
                      {"--home", home, "process", "--user", "demo", "--exam-type", "2", "--exam",
                       "E2601", "--paper", fixture->paperCode, fixture->dir.path() + "/stack"});
        process.waitForFinished(-1);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const auto match =
            QRegularExpression(QStringLiteral("(\\d+) sheets, (\\d+) recognised, (\\d+) uploaded "
                                              "in ([0-9.]+) s"))
                .match(out);
        if (process.exitCode() != 0 || !match.hasMatch()) {
            state.SkipWithError(("tallisk-cli process failed: " + out.toStdString() +
                                 process.readAllStandardError().toStdString())
                                    .c_str());
            return;
        }
        const double seconds = match.captured(4).toDouble();
        state.SetIterationTime(seconds);
        state.counters["sheets"] = match.captured(1).toInt();
        state.counters["recognised"] = match.captured(2).toInt();
        state.counters["uploaded"] = match.captured(3).toInt();
        state.counters["sheets_per_s"] = match.captured(1).toInt() / seconds;
    }
}

BENCHMARK(BM_HeadlessScan)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete fixture;
    return 0;
}
