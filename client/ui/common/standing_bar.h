// Where a batch's sheets stand, as a small bar of coloured parts (uploaded,
// held for review, failed, waiting) and their numbers beside it. A screen
// reader reads the numbers from the bar's accessible description.
#pragma once

#include "scan/sheet_faces.h"

#include <QColor>
#include <QWidget>

namespace tallisk::ui {

// The colour and the word of a standing, the same on the bar and the strip.
QColor StandingColour(TFaceKind kind);
QString StandingWord(TFaceKind kind);

class TStandingBar : public QWidget {
    Q_OBJECT
  public:
    explicit TStandingBar(QWidget* parent = nullptr);
    void SetCounts(const TStandingCounts& counts);
    const TStandingCounts& Counts() const { return counts_; }
    // "已上传 3，待复核 1，失败 0，等待 2"; "" for an empty batch.
    static QString Describe(const TStandingCounts& counts);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TStandingCounts counts_;
};

}  // namespace tallisk::ui
