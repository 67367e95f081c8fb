// File names the scanners make: the per-device settings file and the page
// files of a batch.
#pragma once

#include <QString>

namespace tallisk {

// "<vendor> <model>" with every character outside letters, digits, "-" and
// "_" replaced by "_", and ".ini". SANE device names hold ":" and "/", so
// nothing of them may reach a file name unreplaced.
QString ScannerSettingsFileName(const QString& vendor, const QString& model);

// `directory`/`root``pageNumber`.jpg
QString ScannedPagePath(const QString& directory, const QString& root, int pageNumber);

}  // namespace tallisk
