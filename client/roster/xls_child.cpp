#include "roster/xls_child.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

#include <sys/resource.h>

namespace tallisk {

namespace {

constexpr const char* kProgramName = "tallisk-xls-reader";

// Address space of the child: freexl holds a workbook's cells in memory, so
// a roster needs a few megabytes; a crafted file asking for gigabytes is
// stopped by the system instead of pressing the whole machine.
constexpr rlim_t kMemoryBytes = rlim_t(1) << 30;
constexpr rlim_t kCpuSeconds = 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

QString XlsReaderProgram() {
    // /proc/self/exe works without an application object (the command line
    // tool, the fuzzers' replays).
    const QString folder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    const QString beside = folder + u'/' + QLatin1String(kProgramName);
    if (QFileInfo(beside).isExecutable()) {
        return beside;
    }
    return QDir::cleanPath(folder + QStringLiteral("/../libexec/tallisk/") +
                           QLatin1String(kProgramName));
}

TSheetRead ReadXlsSheetInChild(const QString& program, const QString& path, int timeoutMs) {
    QProcess child;
    child.setProgram(program);
    // The path as an argument of its own: never read by a shell.
    child.setArguments({QStringLiteral("--"), path});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(timeoutMs)) {
        return SheetFailure(QStringLiteral("the workbook reader cannot be started (%1)")
                                .arg(QFileInfo(program).fileName()));
    }
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    bool tooLong = false;
    while (child.state() != QProcess::NotRunning) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            tooLong = true;
            break;
        }
        child.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 200)));
        output += child.readAllStandardOutput();
        if (output.size() > kXlsReaderMaxOutputBytes) {
            return SheetFailure(QStringLiteral("damaged workbook (too many cells)"));
        }
    }
    if (tooLong) {
        child.kill();
        child.waitForFinished(5000);
        return SheetFailure(
            QStringLiteral("the workbook could not be read within %1 s").arg(timeoutMs / 1000));
    }
    output += child.readAllStandardOutput();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        // freexl stopped by a crafted file, or the child's limits reached.
        return SheetFailure(QStringLiteral("damaged workbook (its reader stopped on it)"));
    }
    return DecodeSheetRead(output);
}

QByteArray EncodeSheetRead(const TSheetRead& read) {
    QJsonObject root;
    root.insert(QStringLiteral("ok"), read.ok);
    root.insert(QStringLiteral("error"), read.error);
    QJsonArray rows;
    for (const TSheetRow& row : read.rows) {
        QJsonObject entry;
        entry.insert(QStringLiteral("n"), row.number);
        entry.insert(QStringLiteral("c"), QJsonArray::fromStringList(row.cells));
        if (!row.numberColumns.isEmpty()) {
            QJsonArray numbers;
            for (const int column : row.numberColumns) {
                numbers.append(column);
            }
            entry.insert(QStringLiteral("k"), numbers);
        }
        rows.append(entry);
    }
    root.insert(QStringLiteral("rows"), rows);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

TSheetRead DecodeSheetRead(const QByteArray& text) {
    const TSheetRead garbled =
        SheetFailure(QStringLiteral("damaged workbook (its reader gave no rows)"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return garbled;
    }
    const QJsonObject root = document.object();
    if (!root.value(QStringLiteral("ok")).toBool()) {
        const QString reason = root.value(QStringLiteral("error")).toString();
        return reason.isEmpty() ? garbled : SheetFailure(reason);
    }
    TSheetRead read;
    int previous = 0;
    for (const QJsonValue& value : root.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject entry = value.toObject();
        TSheetRow row;
        row.number = entry.value(QStringLiteral("n")).toInt();
        // Rows ascend, as every reader hands them over.
        if (row.number <= previous) {
            return garbled;
        }
        previous = row.number;
        for (const QJsonValue& cell : entry.value(QStringLiteral("c")).toArray()) {
            row.cells.append(cell.toString());
        }
        for (const QJsonValue& column : entry.value(QStringLiteral("k")).toArray()) {
            // A number column is one of the row's cells, in ascending order.
            const int at = column.toInt(-1);
            if (at < 0 || at >= row.cells.size() ||
                (!row.numberColumns.isEmpty() && at <= row.numberColumns.last())) {
                return garbled;
            }
            row.numberColumns.append(at);
        }
        read.rows.append(row);
    }
    read.ok = true;
    return read;
}

void LimitXlsReaderProcess() {
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    // AddressSanitizer reserves terabytes of address space for its shadow.
    if (!kAddressSanitizer) {
        const rlimit memory{kMemoryBytes, kMemoryBytes};
        setrlimit(RLIMIT_AS, &memory);
    }
}

}  // namespace tallisk
