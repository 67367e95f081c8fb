/*
 * Summarises a batch's paper rows for the windows. CountStandings groups the rows by state and
 * results and adds each group to one of four counters, and NewestSheets reads the highest captions
 * for the scan page's strip. Both classify a row through ShownStanding, which wraps SheetStanding
 * and moves the 117 and 118 states from failed to held. A query that cannot run gives zero counts
 * or an empty list.
 */
#include "scan/sheet_faces.h"

#include <QSqlQuery>
#include <QVariant>

namespace tallisk {

namespace {

// A sheet of another paper (117) or of a student already uploaded (118) waits
// for the operator as the other holds do, though retry counts it as failed.
TSheetStanding ShownStanding(const QString& state, int detResult, int uplResult) {
    const TSheetStanding standing = SheetStanding(state, detResult, uplResult);
    // Only a standing already judged FailedDetection is moved; these states under any other
    // standing are kept as they are.
    if (standing == TSheetStanding::FailedDetection &&
        (state.startsWith(QLatin1String("117-")) || state.startsWith(QLatin1String("118-")))) {
        return TSheetStanding::HeldForReview;
    }
    return standing;
}

}  // namespace

TStandingCounts CountStandings(const QSqlDatabase& db, const QString& batchId) {
    TStandingCounts counts;
    QSqlQuery query(db);
    // The rows are read once in order, so a forward-only cursor is enough.
    query.setForwardOnly(true);
    // One row per distinct standing input: a batch of thousands of sheets
    // has only a handful of them.
    query.prepare(QStringLiteral(
        "select ifnull(PaperState, ''), ifnull(DetResult, 0), ifnull(UplResult, 0), count(*) "
        "from tScanPaperData where BatchId = ? group by 1, 2, 3"));
    query.addBindValue(batchId);
    // On failure the counts stay zero, so the window shows an empty batch rather than an error.
    if (!query.exec()) {
        return counts;
    }
    while (query.next()) {
        // The fourth column is the group's row count, added whole to the counter its standing
        // picks.
        const int n = query.value(3).toInt();
        switch (ShownStanding(query.value(0).toString(), query.value(1).toInt(),
                              query.value(2).toInt())) {
            case TSheetStanding::Uploaded:
                counts.uploaded += n;
                break;
            case TSheetStanding::HeldForReview:
                counts.held += n;
                break;
            case TSheetStanding::FailedDetection:
            case TSheetStanding::FailedUpload:
                counts.failed += n;
                break;
            case TSheetStanding::WaitingDetection:
            case TSheetStanding::WaitingUpload:
                counts.waiting += n;
                break;
        }
    }
    return counts;
}

TFaceKind FaceKind(TSheetStanding standing) {
    switch (standing) {
        case TSheetStanding::Uploaded:
            return TFaceKind::Uploaded;
        case TSheetStanding::HeldForReview:
            return TFaceKind::Held;
        case TSheetStanding::WaitingDetection:
            return TFaceKind::Waiting;
        case TSheetStanding::WaitingUpload:
            return TFaceKind::Recognised;
        case TSheetStanding::FailedDetection:
        case TSheetStanding::FailedUpload:
            return TFaceKind::Failed;
    }
    // Reached only for a value outside the listed enumerators, which is then shown as waiting.
    return TFaceKind::Waiting;
}

QList<TSheetFace> NewestSheets(const QSqlDatabase& db, const QString& batchId, int limit) {
    QList<TSheetFace> faces;
    // A zero or negative limit returns an empty list without touching the store.
    if (limit <= 0) {
        return faces;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The caption is the sheet's place in the scan; ids do not sort by it.
    query.prepare(QStringLiteral(
        "select id, Caption, ImagePathA, ifnull(PaperState, ''), ifnull(DetResult, 0), "
        "ifnull(UplResult, 0) from tScanPaperData where BatchId = ? "
        "order by cast(Caption as integer) desc limit ?"));
    query.addBindValue(batchId);
    query.addBindValue(limit);
    if (!query.exec()) {
        return faces;
    }
    while (query.next()) {
        TSheetFace face;
        face.id = query.value(0).toString();
        face.caption = query.value(1).toInt();
        face.frontPath = query.value(2).toString();
        face.state = query.value(3).toString();
        face.kind =
            FaceKind(ShownStanding(face.state, query.value(4).toInt(), query.value(5).toInt()));
        // The query returns captions from highest down, and prepending reverses them: limit 3 over
        // captions 1 to 10 reads 10, 9, 8 and returns 8, 9, 10.
        faces.prepend(face);
    }
    return faces;
}

}  // namespace tallisk
