// The scan progress window: for one exam and course, the sheets the platform
// has received per class and in total, and on request the students whose
// sheets are missing. Every platform call runs off the window's thread; an
// answer that arrives after the window is gone is dropped.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

class TfrmScanProgress : public QDialog {
    Q_OBJECT
  public:
    // `examType` is the exam type in decimal ("2", "3"). A null service
    // leaves both lists empty.
    TfrmScanProgress(TWebServiceClass* service, const QString& examType, const QString& examId,
                     const QString& examName, const QString& courseName, const QString& courseId,
                     QWidget* parent = nullptr);

    // Opens the window modally; false, without opening, when the exam id,
    // exam name, course name or course id is empty.
    static bool ShowScanProgress(TWebServiceClass* service, const QString& examType,
                                 const QString& examId, const QString& examName,
                                 const QString& courseName, const QString& courseId,
                                 QWidget* parent = nullptr);

    // Whether a platform call of this window is under way.
    bool IsWaiting() const { return pending_ > 0; }

  signals:
    // The progress table was filled from the platform's answers (tests wait
    // for it).
    void progressLoaded();
    // The missing-student list was filled.
    void missingStudentsLoaded();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadProgress();
    void btnQueryClick();
    void beginWait();
    void endWait();

    TWebServiceClass* service_;
    QString examType_, examId_, courseId_;
    bool shown_ = false;
    int pending_ = 0;
    QLabel* lblHeader_;
    QTableWidget* grdProgress_;
    QGroupBox* grpMissing_;
    QTableWidget* grdMissing_;
    QPushButton* btnQuery_;
    QLabel* lblWaiting_;
    QPushButton* btnClose_;
};

}  // namespace tallisk::ui
