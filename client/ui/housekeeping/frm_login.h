// The sign-in window: user name and password, signed in against the
// platform off the window's thread; its result opens the main window
// (Accepted) or ends the program. Edition 18 signs in on the partner
// portal's page instead (the web face). A remembered password lives only in
// the desktop keyring.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

class TOperatorDialogs;
class TPasswordKeyring;
class TWebLoginFace;

class TfrmLogin : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmLogin(TWebServiceClass& service, QWidget* parent = nullptr);
    TfrmLogin(TWebServiceClass& service, TOperatorDialogs& dialogs, QWidget* parent = nullptr);

    // The information line: blue after success, red after a failure.
    void ShowSysInfo(const QString& text, bool ok);
    QString SysInfo() const;

    // The keyring of the remembered password; null on the web face.
    TPasswordKeyring* keyring() const { return keyring_; }
    // The web face; null on the ordinary face.
    TWebLoginFace* webFace() const { return webFace_; }

    // Closing also ends the web face's look for a sign-in and writes the log.
    void done(int result) override;

  signals:
    // An attempt ended (tests wait for it).
    void signInFinished(bool ok);
    // The keyring's first answer is in: "记住密码" is usable or says why not.
    void rememberedPasswordReady();

  private:
    QWidget* createOrdinaryFace();
    void showWebFace();
    void restoreRemembered();
    void keyringRead(const QString& user, bool available, const QString& password,
                     const QString& reason);
    void keyringUnavailable(const QString& reason);
    void btnLoginClick();
    void finishSignIn(const QString& user, const QString& typedPassword, bool ok,
                      const QString& text);
    void rememberSignIn(const QString& user, const QString& typedPassword);
    void focusField(QWidget* field);

    enum class TKeyringState { Asking, Usable, Unusable };

    TWebServiceClass& service_;
    TOperatorDialogs& dialogs_;
    QStackedWidget* faces_ = nullptr;
    QLabel* imgEdition_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QComboBox* cbxUser_ = nullptr;
    QLineEdit* edtPassword_ = nullptr;
    QPushButton* btnLogin_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QCheckBox* chkRemember_ = nullptr;
    TPasswordKeyring* keyring_ = nullptr;
    TKeyringState keyringState_ = TKeyringState::Asking;
    TWebLoginFace* webFace_ = nullptr;
};

}  // namespace tallisk::ui
