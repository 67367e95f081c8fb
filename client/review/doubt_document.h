// What a recogniser measured on a sheet it held for doubtful marks, read from
// the doubt document the paper keeps (TScanPaper::DoubtJson): where each item
// it read lies on the two image files, and for every doubtful item and
// admission column each option's box, level and reading. The boxes are where
// the reader found the marks after its own alignment, so they sit on the marks
// of a tilted or shifted sheet where the template's coordinates do not. The
// answer library keys items by template position, the engine by question
// number; both come out as question numbers. Parsed once; no widgets.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace tallisk {

struct TDoubtOption {
    int option = 0;      // from 0: A, B, ... or an admission column's digit row
    QString label;       // the template's option label ("A"), or the digit
    QRect box;           // on the target's side
    double level = 0.0;  // 0 the option blank on this sheet, 1 the student's own mark
    bool read = false;   // the reading counts it marked
};

// One doubtful question or admission column.
struct TDoubtTarget {
    QString number;  // the question number; empty for an admission column
    int column = 0;  // the admission column from 1; 0 for a question
    int side = 0;    // 0 the front image file, 1 the back
    QRect box;       // the item's box, else the options' bounding box; null when unmeasured
    QList<TDoubtOption> options;  // in option order; empty when unmeasured

    bool IsColumn() const { return column > 0; }
    // The labels of the options read as marked ("BD"); empty for none.
    QString Reading() const;
};

// An item box on one side.
struct TSideBox {
    int side = 0;  // 0 front, 1 back
    QRect box;
};

class TDoubtDocument {
  public:
    TDoubtDocument() = default;
    // `templateText` names the answer library's positions and gives the option
    // labels; an empty, unparsable or keyless document measures nothing.
    TDoubtDocument(const QString& doubtJson, const QString& templateText);

    // The document places items: draw from it instead of the template.
    bool HasBoxes() const { return !itemBoxes_.isEmpty() || !targets_.isEmpty(); }
    // The doubtful questions (in the document's order), then the columns.
    const QList<TDoubtTarget>& Targets() const { return targets_; }
    // The doubtful question `number`, or admission column `column` when
    // `number` is empty; nullptr when the document does not name it.
    const TDoubtTarget* Target(const QString& number, int column = 0) const;
    // The boxes of every item of the question `number` the reader measured
    // (a number printed on two groups has two).
    QList<TSideBox> ItemBoxes(const QString& number) const;

  private:
    struct TKeyedBox {
        QString number;
        TSideBox box;
    };
    QList<TDoubtTarget> targets_;
    QList<TKeyedBox> itemBoxes_;
};

}  // namespace tallisk
