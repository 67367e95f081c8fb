#include "housekeeping/frm_login.h"

#include "common/async_call.h"
#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "housekeeping/sign_in.h"
#include "service/web_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
               "<div style='font-size:11pt; color:#4a5a6e;'>答题卡扫描客户端 %2</div>")
        .arg(brand.toHtmlEscaped(), LoginInfo.SysVer.toHtmlEscaped());
}

}  // namespace

TfrmLogin::TfrmLogin(TWebServiceClass& service, QWidget* parent)
    : QDialog(parent), service_(service) {
    setWindowTitle(QStringLiteral("系统登录"));
    setObjectName(QStringLiteral("frmLogin"));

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

    chkRemember_ = new QCheckBox(QStringLiteral("记住密码"));
    // A password is kept only in the desktop keyring; until the keyring is
    // reachable from here nothing is remembered.
    chkRemember_->setEnabled(false);
    chkRemember_->setToolTip(QStringLiteral("密码只保存在桌面密钥环中，当前不可用"));

    btnLogin_ = new QPushButton(QStringLiteral("登录"));
    btnLogin_->setDefault(true);
    btnClose_ = new QPushButton(QStringLiteral("关闭"));

    auto* userLabel = new QLabel(QStringLiteral("用户名"));
    userLabel->setBuddy(cbxUser_);
    auto* passwordLabel = new QLabel(QStringLiteral("密  码"));
    passwordLabel->setBuddy(edtPassword_);

    auto* form = new QFormLayout;
    form->addRow(userLabel, cbxUser_);
    form->addRow(passwordLabel, edtPassword_);
    form->addRow(QString(), chkRemember_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin_);
    buttons->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imgEdition_);
    layout->addLayout(form);
    layout->addWidget(lblInfo_);
    layout->addLayout(buttons);
    setMinimumWidth(400);

    connect(btnLogin_, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtPassword_, &QLineEdit::returnPressed, this, &TfrmLogin::btnLoginClick);

    try {
        ForceFolder(LoginInfo.ImagePath);
    } catch (...) {
        // The main window reports a missing image folder when it scans.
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
    QTimer::singleShot(0, this, [this] {
        focusField(cbxUser_->currentText().isEmpty() ? static_cast<QWidget*>(cbxUser_)
                                                     : edtPassword_);
    });
}

void TfrmLogin::ShowSysInfo(const QString& text, bool ok) {
    lblInfo_->setStyleSheet(ok ? QStringLiteral("color:#1040c0;")
                               : QStringLiteral("color:#c00000;"));
    lblInfo_->setText(text);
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
    const QString password = edtPassword_->text().trimmed();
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
        [this, user](const std::optional<ReturnUserLogin>& answer) {
            finishSignIn(user, SignInSucceeded(answer), SignInOutcomeText(answer));
        });
}

void TfrmLogin::finishSignIn(const QString& user, bool ok, const QString& text) {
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
    // Nothing is remembered without the keyring: both remembered values
    // are emptied, and the password is never written here.
    WriteString(QStringLiteral("USER"), QStringLiteral("USERID"), QString());
    emit signInFinished(true);
    accept();
}

}  // namespace tallisk::ui
