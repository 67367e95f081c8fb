// Where a template (the JSON document of a paper) puts what the review
// window outlines on the images: the boxes of one question (its item box
// and one box per option bubble) and the admission-number block.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace tallisk {

// A text "x,y&w,h" as a rectangle; nullopt unless it has four numbers.
std::optional<QRect> ParseTemplateRect(const QString& text);

struct TQuestionBoxes {
    bool front = true;   // on the side whose s_Flag is "1"
    QList<QRect> boxes;  // the item box, then one per option
};

// Every item of the question number in the template, in document order.
// Empty when the text does not parse or the number is not there.
QList<TQuestionBoxes> QuestionBoxes(const QString& templateText, const QString& number);

// The admission block (zkz_Info.zkz_R) of the first front side.
std::optional<QRect> AdmissionBlock(const QString& templateText);

// The box of admission column `column` (from 1: zkz_Ps[column - 1].zkz_item_R)
// of the first front side.
std::optional<QRect> AdmissionColumnBox(const QString& templateText, int column);

}  // namespace tallisk
