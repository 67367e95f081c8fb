/*
 * Decides from version strings, sizes and file names alone whether an update is due and whether
 * each listed file is downloaded; callers supply the installed size and the program name.
 */
#include "update/update_rules.h"

#include <QFileInfo>

namespace tallisk {

bool UpdateDue(const QString& fileVersion, const QString& sysVer, const QString& platformVersion) {
    if (fileVersion == QLatin1String(kAlwaysUpdatedBuild)) {
        return true;
    }
    // For example, a platformVersion of " 5.1 " becomes "V5.1", which equals a sysVer of "v5.1"
    // ignoring case, so no update is due.
    return (u'V' + platformVersion.trimmed()).compare(sysVer, Qt::CaseInsensitive) != 0;
}

TFetchDecision DecideFetch(const TUpdateEntry& entry, std::optional<qint64> installedSize,
                           const QString& ownProgramName) {
    if (!entry.forced) {
        // An unforced entry is fetched when the file is missing (no size) or its size differs from
        // the list; forced entries ignore the size.
        if (installedSize && *installedSize == entry.size) {
            return TFetchDecision::SkipCurrent;
        }
        return TFetchDecision::Fetch;
    }
    // A forced program of the family other than this one is another edition's
    // program, listed for its own installations.
    const QString name = QFileInfo(entry.path).fileName();
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) &&
        name.startsWith(QStringLiteral("Tallisk"), Qt::CaseInsensitive) &&
        name.compare(ownProgramName, Qt::CaseInsensitive) != 0) {
        return TFetchDecision::SkipOtherProgram;
    }
    return TFetchDecision::Fetch;
}

}  // namespace tallisk
