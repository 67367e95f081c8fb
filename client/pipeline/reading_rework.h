// From a recogniser's reading to a paper's answer text, admission number and
// absent mark, and from those to the paper's state. Pure functions of their
// inputs (apart from the log line of a failed mapping), so they are tested
// without images.
#pragma once

#include "pipeline/task_records.h"

#include <QList>
#include <QString>

namespace tallisk {

// One objective item of a template: its number and its option labels, one
// label per option in option order.
struct TTemplateItem {
    QString number;
    QString labels;
};

// The objective items of a template in template order: every `sub_Items`
// element of every `sub_Infos` group of every `s_Infos` side. The labels are
// the first of each option's three values in `sub_Item_Ps` ("A:x,y;B:x,y").
// Raises std::runtime_error when the text is not a JSON object.
QList<TTemplateItem> TemplateItems(const QString& templateJson);

// Maps the engine's reading (`paper.DetectJson`: "d_Answer" as
// "number.marks,..." matched by position with the template's items) into
// StudentNumber, NoneFlag, PaperAnswer and the engine's message in
// PaperState. Never raises: a reading that is not JSON or has more answers
// than the template has items is logged and leaves "199-" + the error text.
void ReworkDetectJSON_2(const QString& templateJson, TScanPaper& paper);

// As ReworkDetectJSON_2 for the answer library's reading: "d_Answer" holds
// one marks text per read item ("0010;1000;;0100"); empty texts are dropped,
// so the n-th kept text belongs to the n-th template item. The subject
// matching rates lower MinSubjectMatchingRate.
void ReworkDetectJSON_3(const QString& templateJson, TScanPaper& paper);

// The lowest subject matching rate of an answer library reading (d_Type 3,
// its "d_SubjectMatchingRate" texts), as ReworkDetectJSON_3 finds it; 100.0
// for any other reading or one without rates. A paper sent again from its
// stored row carries what its first upload carried.
double MinSubjectMatchingRateOf(const QString& detectJson);

// An admission number that is missing or that the recogniser could not read
// in full ("?" for a column, or the letters it uses for a doubtful one).
bool IsAdmissionAnomaly(const QString& studentNumber);

// Whether a barcode text can stand for the admission number: a decimal
// 32-bit signed integer other than zero.
bool IsAdmissionBarcode(const QString& text);

// Decides the state of a read paper, the first rule that applies winning:
// subject matching below `threshold` (114), admission anomaly (107), too many
// unfilled items (112), a message of the recogniser (113), else success
// (100, DetResult 1). The rules' texts go in front of the state already held.
// `itemCount` is the number of items of the answer text; UnfilledCount must be
// set.
void DecidePaperState(TScanPaper& paper, int itemCount, bool admissionAnomaly, int threshold);

}  // namespace tallisk
