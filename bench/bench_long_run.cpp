// A long run of the headless job: tallisk-cli process over a stack of many
// generated sheets (a pool of distinct sheets, hard-linked under scanner names
// up to the count asked) against platform-sim. Reports the pace (sheets per
// second from the job's own measure), the job's resident memory and its peak
// once 1 000 sheets were uploaded and at the end (flat is the goal), the
// sheets held for review and any sheet not finished (the job prints the
// states).
//
//   bench-long-run [--sheets N] [--pool P] [--upload-threads T] [--keep DIR]
//
// TALLISK_CLI and PLATFORM_SIM name other builds of the two programs (a copy
// that a rebuild during the long run does not replace).
#include "generator.h"
#include "platform_sim_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct TOptions {
    int sheets = 10000;
    int pool = 40;
    int uploadThreads = 3;
    QString keep;  // a folder to work in and keep, instead of a temporary one
};

// VmRSS and VmHWM of a process in MB; -1 when it is gone.
struct TMemory {
    double resident = -1;
    double peak = -1;
};

TMemory MemoryOf(qint64 pid) {
    TMemory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return memory;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto megabytes = [&line] {
            return line.simplified().split(' ').value(1).toDouble() / 1024.0;
        };
        if (line.startsWith("VmRSS:")) {
            memory.resident = megabytes();
        } else if (line.startsWith("VmHWM:")) {
            memory.peak = megabytes();
        }
    }
    return memory;
}

// Uploaded rows and all rows of the installation's store.
QPair<int, int> Progress(const QString& database) {
    const QString name = QUuid::createUuid().toString();
    QPair<int, int> counts{0, 0};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (QFile::exists(database) && db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral(
                    "select coalesce(sum(UplResult = 1), 0), count(*) from tScanPaperData")) &&
                query.next()) {
                counts = {query.value(0).toInt(), query.value(1).toInt()};
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

// The stack: `count` sheets under scanner names, each a hard link to a page
// of the pool's sheets in turn.
bool LinkStack(const QString& pool, int poolSheets, const QString& stack, int count) {
    QDir().mkpath(stack);
    QStringList pages = QDir(pool).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    if (pages.isEmpty()) {
        return false;
    }
    const QString root = pages.front().left(26);
    for (int i = 0; i < count; ++i) {
        const int k = i % poolSheets;
        for (int side = 1; side <= 2; ++side) {
            const QString source = pool + u'/' + root + QString::number(2 * k + side) + ".jpg";
            const QString target = stack + u'/' + root + QString::number(2 * i + side) + ".jpg";
            if (!QFile::exists(target) && ::link(QFile::encodeName(source).constData(),
                                                 QFile::encodeName(target).constData()) != 0) {
                std::fprintf(stderr, "cannot link %s\n", qPrintable(target));
                return false;
            }
        }
    }
    return true;
}

TOptions ParseOptions(QStringList args) {
    TOptions options;
    while (args.size() >= 2) {
        const QString name = args.takeFirst();
        const QString value = args.takeFirst();
        if (name == QLatin1String("--sheets")) {
            options.sheets = value.toInt();
        } else if (name == QLatin1String("--pool")) {
            options.pool = value.toInt();
        } else if (name == QLatin1String("--upload-threads")) {
            options.uploadThreads = value.toInt();
        } else if (name == QLatin1String("--keep")) {
            options.keep = value;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const TOptions options = ParseOptions(args);

    QTemporaryDir temporary;
    const QString work = options.keep.isEmpty() ? temporary.path() : options.keep;
    QDir().mkpath(work);
    tallisk::PlatformSim sim{
        qEnvironmentVariable("PLATFORM_SIM", QStringLiteral(PLATFORM_SIM_PATH))};
    if (!sim.start()) {
        std::fprintf(stderr, "platform-sim did not start\n");
        return 1;
    }

    const QString pool = work + "/pool";
    if (!QFile::exists(pool + "/template.json")) {
        sheetgen::GenerateOptions generate;
        generate.layout = 1;
        generate.count = options.pool;
        generate.seed = 7100;
        generate.outDir = pool.toStdString();
        generate.scannerNames = true;
        generate.marks.hardRate = 0;
        sheetgen::generateStack(generate);
    }
    const QString code = QString::fromStdString(sheetgen::builtInLayout(1).paperCode);
    QDir().mkpath(sim.dataFolder() + "/templates");
    QFile::copy(pool + "/template.json", sim.dataFolder() + "/templates/" + code + ".json");
    const QString stack = work + QStringLiteral("/stack%1").arg(options.sheets);
    if (!LinkStack(pool, options.pool, stack, options.sheets)) {
        return 1;
    }

    const QString home = work + "/home";
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    QFile config(home + "/config.ini");
    config.open(QIODevice::WriteOnly);
    config.write(sim.clientConfig());
    config.write(QStringLiteral("[THREAD]\nUPCOUNT=%1\n").arg(options.uploadThreads).toUtf8());
    config.close();

    QProcess job;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TALLISK_PASSWORD", "demo123");
    job.setProcessEnvironment(environment);
    job.setStandardErrorFile(work + "/job.stderr");
    job.start(qEnvironmentVariable("TALLISK_CLI", QStringLiteral(TALLISK_CLI_PATH)),
              {"--home", home, "process", "--user", "demo", "--exam-type", "2", "--exam", "E2601",
               "--paper", code, stack});
    if (!job.waitForStarted()) {
        return 1;
    }
    const qint64 pid = job.processId();
    TMemory atThousand;
    TMemory last;
    QElapsedTimer clock;
    clock.start();
    qint64 lastReport = -60000;
    while (!job.waitForFinished(2000)) {
        const TMemory now = MemoryOf(pid);
        if (now.resident >= 0) {
            last = now;
        }
        const QPair<int, int> progress = Progress(home + "/DB/LocalDB.db");
        if (atThousand.resident < 0 && progress.first >= 1000) {
            atThousand = now;
        }
        if (clock.elapsed() - lastReport >= 60000) {
            lastReport = clock.elapsed();
            std::printf(
                "%6.0f s: %d of %d stored sheets uploaded, resident %.0f MB, peak %.0f MB\n",
                clock.elapsed() / 1000.0, progress.first, progress.second, now.resident, now.peak);
            std::fflush(stdout);
        }
    }
    const QString out = QString::fromUtf8(job.readAllStandardOutput());
    std::printf("%s", qPrintable(out));
    const auto match =
        QRegularExpression(QStringLiteral("(\\d+) sheets, (\\d+) recognised, (\\d+) uploaded "
                                          "in ([0-9.]+) s"))
            .match(out);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "no summary; exit status %d\n", job.exitCode());
        return 1;
    }
    const int sheets = match.captured(1).toInt();
    const int uploaded = match.captured(3).toInt();
    const double seconds = match.captured(4).toDouble();
    // Held for review: the reading of the sheet itself (a generated sheet
    // too skewed, say), not the run; the rest did not finish.
    const int held = QRegularExpression(QStringLiteral("(\\d+) sheets held for review"))
                         .match(out)
                         .captured(1)
                         .toInt();
    std::printf(
        "long run: %d sheets asked, %d stored, %d uploaded, %d held for review, %d not "
        "finished, in %.0f s: %.2f sheets/s\n",
        options.sheets, sheets, uploaded, held, options.sheets - uploaded - held, seconds,
        sheets / seconds);
    std::printf("memory at 1000 uploaded: resident %.0f MB, peak %.0f MB\n", atThousand.resident,
                atThousand.peak);
    std::printf("memory at the end (%d): resident %.0f MB, peak %.0f MB\n", uploaded, last.resident,
                last.peak);
    std::printf("exit status %d\n", job.exitCode());
    return job.exitCode() == 0 && uploaded + held == options.sheets ? 0 : 2;
}
