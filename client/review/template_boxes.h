// Where a template (the JSON document of a paper) puts what the review
// window outlines on the images: the boxes of one question (its item box
// and one box per option bubble), the admission-number block and its
// columns. The document is parsed once, when the window gets its text.
#pragma once

#include <QJsonArray>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace tallisk {

struct TQuestionBoxes {
    bool front = true;   // on the side whose s_Flag is "1"
    QList<QRect> boxes;  // the item box, then one per option
};

class TTemplateBoxes {
  public:
    TTemplateBoxes() = default;
    // An empty or unparsable text finds nothing.
    explicit TTemplateBoxes(const QString& templateText);

    // Every item of the question number, in document order.
    QList<TQuestionBoxes> Question(const QString& number) const;
    // The admission block (zkz_Info.zkz_R) of the first front side.
    std::optional<QRect> AdmissionBlock() const;
    // The box of admission column `column` (from 1: zkz_Ps[column - 1].zkz_item_R)
    // of the first front side.
    std::optional<QRect> AdmissionColumn(int column) const;

  private:
    QJsonArray sides_;
};

}  // namespace tallisk
