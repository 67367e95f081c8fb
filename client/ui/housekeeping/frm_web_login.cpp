#include "housekeeping/frm_web_login.h"

#include "common/async_call.h"
#include "common/operator_dialogs.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "housekeeping/sign_in.h"
#include "service/web_service.h"

#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace tallisk::ui {

namespace {

// The presentation adjustment after a page has loaded: the portal's sign-in
// form (or its password field) in the middle of the view.
const QString kScrollToSignIn = QStringLiteral(
    "(function(){var f=document.querySelector('form')||"
    "document.querySelector('input[type=password]');"
    "if(f){f.scrollIntoView({block:'center'});}})();");

}  // namespace

bool WebLoginBuilt() {
    return true;
}

TWebLoginFace* CreateWebLoginFace(const QUrl& portal, TWebServiceClass& service,
                                  TOperatorDialogs& dialogs, QWidget* parent) {
    return new TfrmWebLogin(portal, service, dialogs, parent);
}

TfrmWebLogin::TfrmWebLogin(const QUrl& portal, TWebServiceClass& service, TOperatorDialogs& dialogs,
                           QWidget* parent)
    : TWebLoginFace(parent), service_(service), dialogs_(dialogs), cookies_(portal) {
    setObjectName(QStringLiteral("webLogin"));
    if (!IsHttpsPortal(portal)) {
        WriteLog(QStringLiteral("TfrmLogin.FormCreate"),
                 QStringLiteral("Web登录地址不是 https 地址：") + portal.toDisplayString(),
                 LogError);
        showNotice(tr("Web登录地址必须是 https 地址（config.ini 中 [WEB] 的 VantrowLogin）：%1")
                       .arg(portal.toDisplayString().toHtmlEscaped()));
        return;
    }
    // A profile without a storage name is off the record: cookies live in
    // memory only, so every start signs in afresh.
    profile_ = new QWebEngineProfile(this);
    view_ = new QWebEngineView;
    view_->setPage(new QWebEnginePage(profile_, view_));
    view_->setAccessibleName(QStringLiteral("Web"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { cookies_.add(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { cookies_.remove(cookie); });
    connect(view_, &QWebEngineView::loadFinished, this, &TfrmWebLogin::documentCompleted);
    cookieTimer_.setInterval(1000);
    connect(&cookieTimer_, &QTimer::timeout, this, &TfrmWebLogin::timerCookieTimer);

    qCInfo(lcUi) << "web sign-in at" << portal.toDisplayString();
    view_->setUrl(QUrl(QStringLiteral("about:blank")));
    view_->load(portal);
}

TfrmWebLogin::~TfrmWebLogin() {
    cookieTimer_.stop();
    // The page goes before its profile.
    delete view_;
}

void TfrmWebLogin::stop() {
    cookieTimer_.stop();
    if (view_ != nullptr) {
        view_->stop();
    }
}

void TfrmWebLogin::documentCompleted(bool ok) {
    const QUrl url = view_->url();
    if (url.isEmpty() || url == QUrl(QStringLiteral("about:blank"))) {
        return;
    }
    if (!ok) {
        qCInfo(lcUi) << "web sign-in page did not load:" << url.toDisplayString();
    }
    // Handled once the load has finished its own work.
    QMetaObject::invokeMethod(this, &TfrmWebLogin::pageReady, Qt::QueuedConnection);
}

void TfrmWebLogin::pageReady() {
    scrollToSignIn();
    QTimer::singleShot(100, this, &TfrmWebLogin::scrollToSignIn);
    if (!cookieTimer_.isActive()) {
        cookieTimer_.start();
    }
}

void TfrmWebLogin::scrollToSignIn() {
    view_->page()->runJavaScript(kScrollToSignIn);
}

void TfrmWebLogin::timerCookieTimer() {
    const QString identity = cookies_.identity();
    if (identity.isEmpty()) {
        emit cookiesPolled();
        return;
    }
    view_->hide();
    cookieTimer_.stop();
    signIn(identity);
}

void TfrmWebLogin::signIn(const QString& identity) {
    TWebServiceClass* service = &service_;
    const QString type = QString::number(LoginInfo.ClientType);
    setCursor(Qt::BusyCursor);
    // The portal vouches for the user: the platform expects no password.
    RunAsync(
        this, [service, identity, type] { return service->userLogin(identity, QString(), type); },
        [this, identity](const std::optional<ReturnUserLogin>& answer) {
            unsetCursor();
            if (SignInSucceeded(answer)) {
                qCInfo(lcUi) << "web sign-in accepted for" << identity;
                emit finished(true);
                return;
            }
            dialogs_.Warn(this, WebSignInRefusalText(answer));
            WriteLog(QStringLiteral("TfrmLogin.TimerCookieTimer"),
                     QStringLiteral("Web登入异常：") + identity, LogError);
            emit finished(false);
        });
}

}  // namespace tallisk::ui

// Compiled with this file, so that switching the browser on or off in a
// build folder never leaves a stale entry among the collected ones.
#include "moc_frm_web_login.cpp"
