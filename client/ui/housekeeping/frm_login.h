// The sign-in window: user name and password, signed in against the
// platform off the window's thread; its result opens the main window
// (Accepted) or ends the program.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

class TfrmLogin : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmLogin(TWebServiceClass& service, QWidget* parent = nullptr);

    // The information line: blue after success, red after a failure.
    void ShowSysInfo(const QString& text, bool ok);
    QString SysInfo() const;

  signals:
    // An attempt ended (tests wait for it).
    void signInFinished(bool ok);

  private:
    void btnLoginClick();
    void finishSignIn(const QString& user, bool ok, const QString& text);
    void focusField(QWidget* field);

    TWebServiceClass& service_;
    QLabel* imgEdition_;
    QLabel* lblInfo_;
    QComboBox* cbxUser_;
    QLineEdit* edtPassword_;
    QPushButton* btnLogin_;
    QPushButton* btnClose_;
    QCheckBox* chkRemember_;
};

}  // namespace tallisk::ui
