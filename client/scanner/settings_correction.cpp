#include "scanner/settings_correction.h"

#include "foundation/log.h"
#include "scanner/dropout_colour.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tallisk {

namespace {

constexpr double kResolution = 200;

std::optional<TScannerOption> Find(const TScannerControl& scanner, const QString& name) {
    for (const TScannerOption& option : scanner.Options()) {
        if (option.kind != TScannerOption::Group && option.name == name) {
            if (option.active && option.settable) {
                return option;
            }
            break;
        }
    }
    return std::nullopt;
}

void Set(TScannerControl& scanner, const TScannerOption& option, const QVariant& value) {
    if (option.value == value) {
        return;
    }
    QString error;
    if (!scanner.SetOption(option.name, value, &error)) {
        WriteLog(QStringLiteral("TScanner.CorrectSettings"), error, LogError);
    }
}

QString FirstContaining(const QStringList& choices, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        for (const QString& choice : choices) {
            if (choice.contains(QLatin1String(word), Qt::CaseInsensitive)) {
                return choice;
            }
        }
    }
    return QString();
}

// Sets every dropout option the device lets be set now; true when at least
// one drops the print's colour.
bool DropPrint(TScannerControl& scanner, TPrintColour print) {
    bool dropped = false;
    for (const TScannerOption& option : scanner.Options()) {
        if (!IsDropoutOption(option) || !option.active || !option.settable) {
            continue;
        }
        const QString value = DropoutValueFor(option.choices, print);
        if (!value.isEmpty()) {
            Set(scanner, option, value);
            dropped = true;
        }
    }
    return dropped;
}

// True when the device scans in grey or black and white: a coloured print
// then stays on the page.
bool ScansWithoutColour(const TScannerControl& scanner) {
    for (const TScannerOption& option : scanner.Options()) {
        if (option.kind != TScannerOption::Group && option.name == QLatin1String("mode")) {
            const QString mode = option.value.toString();
            return !mode.contains(QLatin1String("color"), Qt::CaseInsensitive) &&
                   !mode.contains(QLatin1String("colour"), Qt::CaseInsensitive);
        }
    }
    return false;
}

}  // namespace

QString FeederSource(const QStringList& sources) {
    QStringList duplex;
    for (const QString& source : sources) {
        if (source.contains(QLatin1String("duplex"), Qt::CaseInsensitive)) {
            duplex.append(source);
        }
    }
    if (!duplex.isEmpty()) {
        // "ADF Duplex" rather than a flatbed's "Duplex" of some devices.
        const QString feeder = FirstContaining(duplex, {"adf", "feeder"});
        return feeder.isEmpty() ? duplex.front() : feeder;
    }
    return FirstContaining(sources, {"Automatic Document Feeder", "adf", "feeder"});
}

QString ColourMode(const QStringList& modes) {
    for (const char* exact : {"Color", "Colour"}) {
        for (const QString& mode : modes) {
            if (mode.compare(QLatin1String(exact), Qt::CaseInsensitive) == 0) {
                return mode;
            }
        }
    }
    QString mode = FirstContaining(modes, {"color", "colour"});
    if (mode.isEmpty()) {
        for (const QString& candidate : modes) {
            if (candidate.compare(QLatin1String("Gray"), Qt::CaseInsensitive) == 0 ||
                candidate.compare(QLatin1String("Grey"), Qt::CaseInsensitive) == 0) {
                return candidate;
            }
        }
        mode = FirstContaining(modes, {"gray", "grey"});
    }
    return mode;
}

std::optional<double> ResolutionNear(const TScannerOption& resolution, double wanted) {
    if (!resolution.values.isEmpty()) {
        double best = resolution.values.front();
        for (double value : resolution.values) {
            if (std::abs(value - wanted) < std::abs(best - wanted)) {
                best = value;
            }
        }
        return best;
    }
    if (resolution.hasRange) {
        double value = std::clamp(wanted, resolution.minimum, resolution.maximum);
        if (resolution.step > 0) {
            value = resolution.minimum +
                    std::round((value - resolution.minimum) / resolution.step) * resolution.step;
            if (value > resolution.maximum) {
                value -= resolution.step;
            }
        }
        return value;
    }
    if (resolution.kind == TScannerOption::Int || resolution.kind == TScannerOption::Fixed) {
        return wanted;
    }
    return std::nullopt;
}

bool IsFeederSource(const QString& source) {
    for (const char* word : {"adf", "feeder", "duplex", "automatic"}) {
        if (source.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

void CorrectScannerSettings(TScannerControl& scanner, TPrintColour print) {
    // The source first: other options (resolutions, modes) may follow it.
    if (const auto source = Find(scanner, QStringLiteral("source"))) {
        const QString feeder = FeederSource(source->choices);
        if (!feeder.isEmpty()) {
            Set(scanner, *source, feeder);
        }
    }
    // Devices that turn duplex on with an option of its own.
    if (const auto duplex = Find(scanner, QStringLiteral("duplex"))) {
        if (duplex->kind == TScannerOption::Bool) {
            Set(scanner, *duplex, true);
        }
    }
    // Frames arrive raw and are encoded here.
    if (const auto compression = Find(scanner, QStringLiteral("compression"))) {
        for (const QString& choice : compression->choices) {
            if (choice.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0) {
                Set(scanner, *compression, choice);
            }
        }
    }
    if (const auto mode = Find(scanner, QStringLiteral("mode"))) {
        const QString wanted = ColourMode(mode->choices);
        if (!wanted.isEmpty()) {
            Set(scanner, *mode, wanted);
        }
    }
    // After the mode: some devices drop a colour only in some modes.
    if (IsColouredPrint(print) && !DropPrint(scanner, print) && ScansWithoutColour(scanner)) {
        WriteLog(QStringLiteral("TScanner.CorrectSettings"),
                 QStringLiteral("扫描仪既不能滤除试卷的印刷颜色，也不能彩色扫描"), LogError);
    }
    if (const auto resolution = Find(scanner, QStringLiteral("resolution"))) {
        if (const auto value = ResolutionNear(*resolution, kResolution)) {
            Set(scanner, *resolution,
                resolution->kind == TScannerOption::Int ? QVariant(int(std::lround(*value)))
                                                        : QVariant(*value));
        }
    }
}

}  // namespace tallisk
