#include "housekeeping/frm_login.h"

#include "common/async_call.h"
#include "common/operator_dialogs.h"
#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "foundation/settings.h"
#include "housekeeping/password_keyring.h"
#include "housekeeping/sign_in.h"
#include "housekeeping/web_login.h"
#include "housekeeping/web_login_face.h"
#include "service/web_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tallisk::ui {

namespace {

// The edition's banner: the brand of the caption, drawn as text.
QString EditionBanner() {
    QString brand = LoginInfo.SysVerCaption.section(QStringLiteral("【"), 0, 0);
    if (brand.isEmpty()) {
        brand = QStringLiteral("Mirvo");
    }
    return QStringLiteral(
               "<div style='font-size:20pt; font-weight:600; color:#1f4e8c;'>%1</div>"
               "<div style='font-size:11pt; color:#4a5a6e;'>%2 %3</div>")
        .arg(brand.toHtmlEscaped(), TfrmLogin::tr("答题卡扫描客户端").toHtmlEscaped(),
             LoginInfo.SysVer.toHtmlEscaped());
}

}  // namespace

TfrmLogin::TfrmLogin(TWebServiceClass& service, QWidget* parent)
    : TfrmLogin(service, MessageBoxes(), parent) {}

TfrmLogin::TfrmLogin(TWebServiceClass& service, TOperatorDialogs& dialogs, QWidget* parent)
    : QDialog(parent), service_(service), dialogs_(dialogs) {
    setWindowTitle(tr("系统登录"));
    setObjectName(QStringLiteral("frmLogin"));

    // The two faces share the window; only one is ever shown, without tabs.
    faces_ = new QStackedWidget;
    faces_->addWidget(createOrdinaryFace());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(faces_);
    setMinimumWidth(400);

    try {
        ForceFolder(LoginInfo.ImagePath);
    } catch (...) {
        // The main window reports a missing image folder when it scans.
    }

    if (LoginInfo.ClientType == 18) {
        showWebFace();
        return;
    }

    // The remembered names; the last signed-in one is preselected.
    cbxUser_->addItems(LoadUserList(UserListFileName()));
    const QString remembered = ReadString(QStringLiteral("USER"), QStringLiteral("USERID"), {});
    if (!remembered.isEmpty()) {
        const int index = cbxUser_->findText(remembered);
        if (index >= 0) {
            cbxUser_->setCurrentIndex(index);
        } else {
            cbxUser_->setEditText(remembered);
        }
    }
    restoreRemembered();
    QTimer::singleShot(0, this, [this] {
        focusField(cbxUser_->currentText().isEmpty() ? static_cast<QWidget*>(cbxUser_)
                                                     : edtPassword_);
    });
}

QWidget* TfrmLogin::createOrdinaryFace() {
    auto* face = new QWidget;
    face->setObjectName(QStringLiteral("defaultFace"));
    imgEdition_ = new QLabel(EditionBanner());
    imgEdition_->setAlignment(Qt::AlignCenter);
    imgEdition_->setMinimumHeight(90);
    imgEdition_->setAccessibleName(QStringLiteral("版本图片"));
    imgEdition_->setStyleSheet(QStringLiteral("background:#e4ecf6; border-radius:4px;"));

    lblInfo_ = new QLabel;
    lblInfo_->setWordWrap(true);
    lblInfo_->setMinimumHeight(22);

    cbxUser_ = new QComboBox;
    cbxUser_->setEditable(true);
    cbxUser_->setInsertPolicy(QComboBox::NoInsert);
    cbxUser_->setAccessibleName(QStringLiteral("用户名"));
    cbxUser_->lineEdit()->setAccessibleName(QStringLiteral("用户名"));
    edtPassword_ = new QLineEdit;
    edtPassword_->setEchoMode(QLineEdit::Password);
    edtPassword_->setAccessibleName(QStringLiteral("密  码"));

    chkRemember_ = new QCheckBox(tr("记住密码"));
    chkRemember_->setAccessibleName(QStringLiteral("记住密码"));
    // Usable once the keyring has answered.
    chkRemember_->setEnabled(false);
    chkRemember_->setToolTip(tr("正在连接桌面密钥环……"));

    btnLogin_ = new QPushButton(tr("登录"));
    btnLogin_->setDefault(true);
    btnClose_ = new QPushButton(tr("关闭"));

    auto* userLabel = new QLabel(tr("用户名"));
    userLabel->setBuddy(cbxUser_);
    auto* passwordLabel = new QLabel(tr("密  码"));
    passwordLabel->setBuddy(edtPassword_);

    auto* form = new QFormLayout;
    form->addRow(userLabel, cbxUser_);
    form->addRow(passwordLabel, edtPassword_);
    form->addRow(QString(), chkRemember_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin_);
    buttons->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(face);
    layout->addWidget(imgEdition_);
    layout->addLayout(form);
    layout->addWidget(lblInfo_);
    layout->addLayout(buttons);

    connect(btnLogin_, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtPassword_, &QLineEdit::returnPressed, this, &TfrmLogin::btnLoginClick);
    return face;
}

void TfrmLogin::showWebFace() {
    webFace_ = CreateWebLoginFace(WebPortalUrl(), service_, dialogs_, this);
    faces_->addWidget(webFace_);
    faces_->setCurrentWidget(webFace_);
    resize(1024, 720);
    connect(webFace_, &TWebLoginFace::finished, this, [this](bool signedIn) {
        emit signInFinished(signedIn);
        if (signedIn) {
            accept();
        } else {
            reject();
        }
    });
}

void TfrmLogin::restoreRemembered() {
    keyring_ = new TPasswordKeyring(TPasswordKeyring::ServiceFor(LoginInfo.SysPath), this);
    connect(keyring_, &TPasswordKeyring::readFinished, this, &TfrmLogin::keyringRead);
    const QString user = cbxUser_->currentText();
    // A password left in plain text in config.ini by an older installation
    // moves to the keyring and leaves the file at once.
    const QString plain = ReadString(QStringLiteral("USER"), QStringLiteral("USERPWD"), {});
    if (plain.isEmpty()) {
        keyring_->read(user);
        return;
    }
    WriteString(QStringLiteral("USER"), QStringLiteral("USERPWD"), QString());
    edtPassword_->setText(plain);
    chkRemember_->setChecked(true);
    if (user.isEmpty()) {
        qCInfo(lcUi) << "a plain password without a user name erased from config.ini";
        keyring_->read(user);
        return;
    }
    qCInfo(lcUi) << "a plain password found in config.ini: moved to the desktop keyring";
    auto* moved = new QObject(this);
    connect(keyring_, &TPasswordKeyring::storeFinished, moved,
            [this, moved, user](const QString& storedFor, bool ok, const QString& reason) {
                if (storedFor != user) {
                    return;
                }
                moved->deleteLater();
                keyringRead(user, ok, QString(), reason);
            });
    keyring_->store(user, plain);
}

void TfrmLogin::keyringRead(const QString& user, bool available, const QString& password,
                            const QString& reason) {
    if (keyringState_ != TKeyringState::Asking) {
        return;
    }
    if (!available) {
        keyringUnavailable(reason);
        emit rememberedPasswordReady();
        return;
    }
    keyringState_ = TKeyringState::Usable;
    chkRemember_->setEnabled(true);
    chkRemember_->setToolTip(tr("登录成功后将密码保存在桌面密钥环中"));
    // The operator may have started typing meanwhile: what they typed wins.
    if (!password.isEmpty() && edtPassword_->text().isEmpty() && cbxUser_->currentText() == user) {
        edtPassword_->setText(password);
        chkRemember_->setChecked(true);
    }
    emit rememberedPasswordReady();
}

void TfrmLogin::keyringUnavailable(const QString& reason) {
    keyringState_ = TKeyringState::Unusable;
    chkRemember_->setChecked(false);
    chkRemember_->setEnabled(false);
    chkRemember_->setToolTip(tr("无法记住密码：密码只保存在桌面密钥环中。") + reason);
}

void TfrmLogin::done(int result) {
    if (webFace_ != nullptr) {
        webFace_->stop();
    }
    try {
        FlushLog();
    } catch (...) {
        // The program's end writes the log once more and reports it there.
    }
    QDialog::done(result);
}

void TfrmLogin::ShowSysInfo(const QString& text, bool ok) {
    lblInfo_->setStyleSheet(ok ? QStringLiteral("color:#1040c0;")
                               : QStringLiteral("color:#c00000;"));
    // Automation reads the designed text whatever the operator reads.
    lblInfo_->setText(ShownSignInText(text));
    lblInfo_->setAccessibleName(text);
}

QString TfrmLogin::SysInfo() const {
    return lblInfo_->text();
}

void TfrmLogin::focusField(QWidget* field) {
    field->setFocus();
    if (field == cbxUser_) {
        cbxUser_->lineEdit()->selectAll();
    } else if (field == edtPassword_) {
        edtPassword_->selectAll();
    }
}

void TfrmLogin::btnLoginClick() {
    if (!btnLogin_->isEnabled()) {
        return;  // an attempt is under way
    }
    const QString user = cbxUser_->currentText().trimmed();
    const QString typedPassword = edtPassword_->text();
    const QString password = typedPassword.trimmed();
    const TSignInCheck check = CheckSignInInput(user, password);
    if (check.field != TSignInField::None) {
        focusField(check.field == TSignInField::User ? static_cast<QWidget*>(cbxUser_)
                                                     : edtPassword_);
        ShowSysInfo(check.message, false);
        emit signInFinished(false);
        return;
    }
    btnLogin_->setEnabled(false);
    ShowSysInfo(QStringLiteral("正在登录，请稍候……"), true);
    setCursor(Qt::BusyCursor);
    TWebServiceClass* service = &service_;
    const QString type = QString::number(LoginInfo.ClientType);
    RunAsync(
        this, [service, user, password, type] { return service->userLogin(user, password, type); },
        [this, user, typedPassword](const std::optional<ReturnUserLogin>& answer) {
            finishSignIn(user, typedPassword, SignInSucceeded(answer), SignInOutcomeText(answer));
        });
}

void TfrmLogin::finishSignIn(const QString& user, const QString& typedPassword, bool ok,
                             const QString& text) {
    unsetCursor();
    ShowSysInfo(text, ok);
    if (!ok) {
        btnLogin_->setEnabled(true);
        focusField(cbxUser_);
        emit signInFinished(false);
        return;
    }
    const QStringList names = PromoteUser(LoadUserList(UserListFileName()), user);
    if (!SaveUserList(UserListFileName(), names)) {
        WriteLog(QStringLiteral("TfrmLogin.btnLoginClick"),
                 QStringLiteral("cannot write ") + UserListFileName(), LogError);
    }
    WriteLog(QStringLiteral("TfrmLogin.btnLoginClick"),
             user + QStringLiteral(" 登入成功! ") + LoginInfo.SysVer, LogInfo);
    rememberSignIn(user, typedPassword);
    emit signInFinished(true);
    accept();
}

void TfrmLogin::rememberSignIn(const QString& user, const QString& typedPassword) {
    // The name goes to config.ini, the password only to the keyring; the
    // keyring's answer may come after the window has closed.
    const QString previous = ReadString(QStringLiteral("USER"), QStringLiteral("USERID"), {});
    // A keyring still being asked gets the work queued behind its answer.
    if (chkRemember_->isChecked() && keyringState_ != TKeyringState::Unusable) {
        WriteString(QStringLiteral("USER"), QStringLiteral("USERID"), user);
        keyring_->store(user, typedPassword);
        return;
    }
    WriteString(QStringLiteral("USER"), QStringLiteral("USERID"), QString());
    if (keyringState_ == TKeyringState::Unusable) {
        return;
    }
    keyring_->forget(user);
    if (!previous.isEmpty() && previous != user) {
        keyring_->forget(previous);
    }
}

}  // namespace tallisk::ui
