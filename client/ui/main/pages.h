// The four pages of the main window. They hold the controls and their
// layout; the main window wires them to the work.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QAction;

namespace tallisk::ui {

class TGridView;
class TSheetStrip;
class TStandingBar;

// "扫描仪": the device and its settings.
class TScannerPage : public QWidget {
    Q_OBJECT
  public:
    explicit TScannerPage(QWidget* parent = nullptr);
    QLabel* lblDevice;
    QPushButton* btnSelectScanner;
    QPushButton* btnScannerSetup;
    QPushButton* btnReconnect;
    QCheckBox* chkCorrectSetting;
};

// "系统设置": pools, look, log, roster, interception.
class TSettingsPage : public QWidget {
    Q_OBJECT
  public:
    explicit TSettingsPage(QWidget* parent = nullptr);
    QSpinBox* spnDetectCount;
    QSpinBox* spnUploadCount;
    QComboBox* cbxSkin;
    QComboBox* cbxLanguage;  // SYSTEM/Language: "", "zh_CN" or "en"
    QPushButton* btnViewLog;
    QPushButton* btnStudents;
    QSlider* sldThreshold;
    QLabel* lblThreshold;
    QCheckBox* chkNoIntercept;
    QCheckBox* chkDoubtCheck;  // SYSTEM/DoubtCheck
    QCheckBox* chkCorrectImage;
    QLabel* lblSaved;  // what was saved last, and when
};

// "扫描记录": the batches and the papers of the focused one.
class TRecordsPage : public QWidget {
    Q_OBJECT
  public:
    explicit TRecordsPage(QWidget* parent = nullptr);
    TGridView* grdBatches;
    QLabel* lblBatchFooter;
    TGridView* grdPapers;
    QLabel* lblPaperFooter;
    TStandingBar* barStanding;  // the focused batch's sheets by standing
    QLabel* lblPaperState;
    QPushButton* btnPaperDetail;
    QPushButton* btnRevoke;
    QPushButton* btnRetry;
    QPushButton* btnSwap;
    QToolButton* btnRotate;
    QAction* actRotateRight90;
    QAction* actRotate180;
    QAction* actRotateLeft90;
    QCheckBox* chkFront;
    QCheckBox* chkBack;
    QPushButton* btnCleanHistory;
    QPushButton* btnStopOperation;
    QCheckBox* chkAutoUpload;
    QComboBox* cbxDetectType;
};

// "扫描试卷": the selection, the counters, the scan and its exceptions.
class TScanPage : public QWidget {
    Q_OBJECT
  public:
    explicit TScanPage(QWidget* parent = nullptr);
    QComboBox* cbxExamType;
    QGroupBox* grpPaper;
    QComboBox* cbxExam;
    QComboBox* cbxCourse;
    QComboBox* cbxPaper;
    QPushButton* btnRefreshExams;
    QPushButton* btnDeleteLocalTemplate;
    QLabel* lblTotal;
    QProgressBar* pbTotal;
    QPushButton* lnkProgressDetail;
    QCheckBox* chkAutoUpload;
    QCheckBox* chkMixScan;
    QCheckBox* chkCumulative;
    QComboBox* cbxDetectType;
    QLCDNumber* lcdScanned;
    QLCDNumber* lcdDetErr;
    QLCDNumber* lcdUplErr;
    QLabel* lblImageFolder;
    QLineEdit* edtImageFolder;
    QPushButton* btnBeginScan;
    QPushButton* btnStopScan;
    QPushButton* btnScannerSetup;
    TSheetStrip* lstSheets;  // the current batch's newest sheets
    TGridView* grdErrors;
    QLabel* lblErrFooter;
    QPushButton* btnRefreshErrors;
    QPushButton* btnPaperDetail;
    QPushButton* btnOpenFront;
    QPushButton* btnOpenBack;
    QCheckBox* chkAutoRefresh;
};

// Reads an LED counter's shown number.
int CounterValue(const QLCDNumber* counter);
// Shows `value` on an LED counter ("000" for the reset state).
void ShowCounter(QLCDNumber* counter, int value);
void ResetCounter(QLCDNumber* counter);

}  // namespace tallisk::ui
