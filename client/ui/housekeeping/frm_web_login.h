// The web face on Qt WebEngine: the portal page in a private browser profile
// (nothing of an earlier run's session survives), the identity read from the
// browser's cookie store once a second after a page has loaded, then the
// platform sign-in with that identity and no password.
#pragma once

#include "housekeeping/web_login.h"
#include "housekeeping/web_login_face.h"

#include <QTimer>

class QWebEngineProfile;
class QWebEngineView;

namespace tallisk::ui {

class TfrmWebLogin : public TWebLoginFace {
    Q_OBJECT
  public:
    TfrmWebLogin(const QUrl& portal, TWebServiceClass& service, TOperatorDialogs& dialogs,
                 QWidget* parent = nullptr);
    ~TfrmWebLogin() override;

    QWebEngineView* browser() const { return view_; }
    void stop() override;

  signals:
    // One look at the cookies found no identity of the portal (tests wait
    // for it).
    void cookiesPolled();

  private:
    void documentCompleted(bool ok);
    void pageReady();
    void scrollToSignIn();
    void timerCookieTimer();
    void signIn(const QString& identity);

    TWebServiceClass& service_;
    TOperatorDialogs& dialogs_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QTimer cookieTimer_;
    TPortalCookies cookies_;
};

}  // namespace tallisk::ui
