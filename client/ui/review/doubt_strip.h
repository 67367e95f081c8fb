// The strip of doubtful items under the review window's images: one zoomed
// crop per doubtful question or admission column, side by side, each
// captioned with the question number (or the column) and the machine's
// reading, and under (or beside) every option its letter, the level the
// recogniser measured (0 blank, 1 the student's own mark) and a tick when the
// reading counts it marked. The operator judges the doubt on the strip without
// scrolling the page; a click on a crop asks the window to go to that item.
#pragma once

#include "review/doubt_document.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QScrollArea>

class QHBoxLayout;

namespace tallisk::ui {

class TDoubtCrop : public QAbstractButton {
    Q_OBJECT
  public:
    // Cut from `page`, the image of the target's side (a null page shows the
    // caption alone). `reading` is shown when the target has no measured
    // options (the answer grid's answer).
    TDoubtCrop(const TDoubtTarget& target, const QImage& page, const QString& reading,
               QWidget* parent = nullptr);

    const TDoubtTarget& Target() const { return target_; }
    // The caption line ("第5题  机读：B").
    QString Caption() const;
    // One line per option: letter, level, reading.
    QString OptionsText() const;
    void SetCurrent(bool current);
    bool IsCurrent() const { return current_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect shownBox(const QRect& pageBox) const;

    TDoubtTarget target_;
    QString reading_;
    QImage crop_;
    QRect region_;  // the crop's place on the page
    double scale_ = 1.0;
    bool across_ = true;  // options side by side (labels below), else stacked (labels beside)
    bool current_ = false;
};

class TDoubtStrip : public QScrollArea {
    Q_OBJECT
  public:
    explicit TDoubtStrip(QWidget* parent = nullptr);

    // One crop per target in the order given, cut from the front or back
    // image; `readings` holds the grid's answer per target. No targets
    // hides the strip.
    void SetTargets(const QList<TDoubtTarget>& targets, const QStringList& readings,
                    const QImage& front, const QImage& back);
    void Clear();
    int CropCount() const { return int(crops_.size()); }
    TDoubtCrop* Crop(int index) const { return crops_.value(index); }
    // Marks the crop as the one the window is on and scrolls it into view;
    // -1 marks none.
    void SetCurrent(int index);

  signals:
    void cropClicked(int index);

  private:
    QWidget* row_;
    QHBoxLayout* layout_;
    QList<TDoubtCrop*> crops_;
};

}  // namespace tallisk::ui
