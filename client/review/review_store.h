// What the review window writes and reads in the local store: the confirmed
// paper with its batch counters, the papers of a batch still waiting for an
// operator, and the local row of an uploaded sheet given a new number. Every
// value is bound; each function runs on the connection's own thread.
#pragma once

#include "pipeline/task_records.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace tallisk {

// A stored paper as the review window takes it: the paper record and the
// detection task that reads it again.
struct TPaperToReview {
    TScanPaper paper;
    TDetectTaskData task;
};

// Both records of the paper row `paperId` and its batch (exam type, exam,
// course and paper of the batch; full image paths; new GUIDs; no window to
// notify yet). nullopt when the row or its batch is missing.
std::optional<TPaperToReview> PaperToReview(const QSqlDatabase& db, const QString& paperId,
                                            bool addUploadTask);

// Marks the paper as confirmed by the operator: DetResult 1, state
// "100-人工已确定", no overwrite yet, an exception paper.
void MarkConfirmed(TScanPaper& paper);

// Writes the reviewed paper into its row and moves the batch's detection
// counters by the change of DetResult, in one transaction. A missing row or
// batch sets the paper's "111-" state and is logged; false then, or when a
// statement failed (logged, nothing written).
bool WriteReviewedPaper(const QSqlDatabase& db, TScanPaper& paper);

// The paper of the batch after (`forward`) or before `paperId`, in the
// batch's order (by id), whose recognition is not settled (DetResult -1)
// and which is not uploaded. nullopt when there is none.
std::optional<QString> NeighbourInReview(const QSqlDatabase& db, const QString& batchId,
                                         const QString& paperId, bool forward);

// Gives the local row of an uploaded sheet (by its front image's file name)
// the new number and the class and name of the local student with that
// number. False when no row has that image or a statement failed (logged).
bool RenumberLocalSheet(const QSqlDatabase& db, const QString& frontImageName,
                        const QString& newNumber);

}  // namespace tallisk
