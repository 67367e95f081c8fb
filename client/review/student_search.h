// The review window's student search: which platform call a key goes to,
// each student found with the uploaded check of this paper, and whether this
// sheet's admission number is already taken by another uploaded sheet. The
// searches block on the platform: the windows run them on a pool thread.
#pragma once

#include "pipeline/task_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallisk {

class TWebServiceClass;

// One row of the student list.
struct TStudentRow {
    QString number;
    QString name;
    QString className;
    bool uploaded = false;
    // The uploaded sheet's image paths as the platform gives them ("/…").
    QString frontPath;
    QString backPath;
};

enum class TSearchKey { Ignored, Name, Number };

// Empty keys and keys with "?", "a" or "b" (the recogniser's marks for an
// unread or doubled digit) are ignored; a key with any character above
// ASCII is a name, any other an admission number. The key is trimmed first.
TSearchKey ClassifySearchKey(const QString& key);

// The message for a new admission number that cannot be valid, or empty.
QString InvalidNumberMessage(const QString& number);

// The students the platform finds for the key, each asked whether it has
// an uploaded sheet of `paper`'s paper. nullopt when the key is ignored or
// the platform gave no usable answer (the list then stays as it was).
std::optional<QList<TStudentRow>> SearchStudents(TWebServiceClass& service, const TScanPaper& paper,
                                                 const QString& key);

// Puts the found rows into the list: a row with the same number (ignoring
// case) is replaced by the new one at the end.
void MergeStudentRows(QList<TStudentRow>& list, const QList<TStudentRow>& found);

// The row is this sheet's number taken by another, already uploaded sheet:
// the numbers agree (ignoring case) and the uploaded front image is not this
// sheet's front file.
bool IsOtherUploadedSheet(const TScanPaper& paper, const TStudentRow& row);

// The address an uploaded image is published under: the configured base
// (setting OSS/ScoreImageUrl, e.g. "https://img.example.org/score") followed
// by the path.
QString ScoreImageBase();
QString UploadedImageAddress(const QString& path);

// The upload task that gives an uploaded sheet (`currentNumber`, front image
// `uploadedFrontPath` as the platform gave it) the number `newNumber` on
// the platform. No images are sent.
TScanPaper RenumberTask(const TScanPaper& paper, const QString& currentNumber,
                        const QString& newNumber, const QString& uploadedFrontPath);

// Downloads an uploaded image from the object store into `folder` (the
// store's key is "score" + path); the local file, or empty when it failed.
// Blocks: for pool threads.
QString FetchUploadedImage(const QString& path, const QString& folder);

}  // namespace tallisk
