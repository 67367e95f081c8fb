// What the windows show of a batch's sheets without reading the whole grid:
// how many stand where (uploaded, held for review, failed, waiting), and the
// newest sheets with their front page and standing for the scan page's strip.
#pragma once

#include "scan/batch_operations.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tallisk {

// The batch's sheets by standing. Waiting counts both a sheet not read yet
// and one read (or confirmed) whose upload has not happened.
struct TStandingCounts {
    int uploaded = 0;
    int held = 0;
    int failed = 0;
    int waiting = 0;
    int total() const { return uploaded + held + failed + waiting; }
    bool operator==(const TStandingCounts&) const = default;
};
TStandingCounts CountStandings(const QSqlDatabase& db, const QString& batchId);

// The standing of one sheet as the strip colours it: a read sheet waiting
// for its upload is "recognised", apart from one not read yet.
enum class TFaceKind { Waiting, Recognised, Uploaded, Held, Failed };
TFaceKind FaceKind(TSheetStanding standing);

struct TSheetFace {
    QString id;
    int caption = 0;    // the sheet's number in its batch
    QString frontPath;  // as stored: relative to the image folder
    QString state;      // as stored
    TFaceKind kind = TFaceKind::Waiting;
};
// The batch's last `limit` sheets in scan order (the newest last).
QList<TSheetFace> NewestSheets(const QSqlDatabase& db, const QString& batchId, int limit);

}  // namespace tallisk
