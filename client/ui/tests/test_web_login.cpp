// The web face's rules without a browser: which cookie is the portal's
// identity, the texts of a refusal, and an edition-18 window that cannot
// sign in on the web (no browser in this build, or a portal that is not
// https).
#include "window_test_support.h"

#include "foundation/globals.h"
#include "housekeeping/frm_login.h"
#include "housekeeping/web_login.h"
#include "housekeeping/web_login_face.h"
#include "service/web_service.h"

#include <QLabel>
#include <QPushButton>

namespace tallisk {
namespace {

QNetworkCookie Cookie(const QByteArray& name, const QByteArray& value, const QString& domain) {
    QNetworkCookie cookie(name, value);
    cookie.setDomain(domain);
    cookie.setPath(QStringLiteral("/"));
    return cookie;
}

TEST(PortalCookies, OnlyTheHttpsPortalsOwnHcyidIsTheIdentity) {
    const QUrl portal(
        "https://portal.example.com:8443/h5portal/onePortal/tappIndex.html#/tapplogin?identity=0");
    struct Case {
        const char* what;
        QByteArray name;
        QByteArray value;
        QString domain;
        QString identity;
    };
    const Case cases[] = {
        {"host-only, quoted", "hcyid", "\"zhang.san\"", "portal.example.com", "zhang.san"},
        {"the portal's own host as domain", "hcyid", "li", ".portal.example.com", "li"},
        {"host in upper case", "hcyid", "li", "PORTAL.example.com", "li"},
        {"another host", "hcyid", "li", "evil.example.net", ""},
        {"a sibling of the portal", "hcyid", "li", "other.example.com", ""},
        {"a parent domain anyone below may set", "hcyid", "li", ".example.com", ""},
        {"a host below the portal", "hcyid", "li", "a.portal.example.com", ""},
        {"a longer host ending alike", "hcyid", "li", "xportal.example.com", ""},
        {"another name", "session", "li", "portal.example.com", ""},
        {"the name in other case", "HCYID", "li", "portal.example.com", ""},
        {"only quotes", "hcyid", "\"\"", "portal.example.com", ""},
    };
    for (const Case& c : cases) {
        ui::TPortalCookies cookies(portal);
        cookies.add(Cookie(c.name, c.value, c.domain));
        EXPECT_EQ(cookies.identity(), c.identity) << c.what;
    }

    ui::TPortalCookies plain(QUrl("http://portal.example.com/h5portal/onePortal/tappIndex.html"));
    plain.add(Cookie("hcyid", "li", "portal.example.com"));
    EXPECT_EQ(plain.identity(), "") << "a portal without https is never trusted";
}

TEST(PortalCookies, FollowsTheStoreAsCookiesChangeAndGo) {
    ui::TPortalCookies cookies(QUrl("https://127.0.0.1:9443/h5portal/onePortal/tappIndex.html"));
    cookies.add(Cookie("hcyid", "intruder", "localhost"));
    cookies.add(Cookie("other", "x", "127.0.0.1"));
    EXPECT_EQ(cookies.identity(), "");
    cookies.add(Cookie("hcyid", "first", "127.0.0.1"));
    EXPECT_EQ(cookies.identity(), "first");
    cookies.add(Cookie("hcyid", "second", "127.0.0.1"));
    EXPECT_EQ(cookies.identity(), "second") << "the same cookie set again replaces it";
    cookies.remove(Cookie("hcyid", "", "127.0.0.1"));
    EXPECT_EQ(cookies.identity(), "") << "an expired or deleted cookie is gone";
}

TEST(WebSignIn, NamesTheRefusal) {
    ReturnUserLogin refused;
    refused.result = "01";
    refused.resultStr = "用户不存在";
    EXPECT_EQ(ui::WebSignInRefusalText(std::nullopt), "登入异常!");
    EXPECT_EQ(ui::WebSignInRefusalText(refused), "登入异常：用户不存在");
    EXPECT_TRUE(ui::IsHttpsPortal(QUrl("https://portal.example.com/x")));
    EXPECT_FALSE(ui::IsHttpsPortal(QUrl("http://portal.example.com/x")));
    EXPECT_FALSE(ui::IsHttpsPortal(QUrl("https:///x")));
    EXPECT_FALSE(ui::IsHttpsPortal(QUrl()));
}

class WebFaceNotice : public testing::InstallFolder {
  protected:
    // An edition-18 window on `portal`; its notice, after "关闭" was clicked.
    QString noticeOf(const QByteArray& portal, int* result) {
        configure("[System]\nClientType=18\n[WEB]\nVantrowLogin=" + portal + "\n");
        ui::TfrmLogin window(service_);
        window.show();
        EXPECT_NE(window.webFace(), nullptr);
        EXPECT_FALSE(window.findChild<QWidget*>("defaultFace")->isVisible())
            << "edition 18 never shows the ordinary face";
        auto* notice = window.findChild<QLabel*>("webLoginNotice");
        if (notice == nullptr) {
            return {};
        }
        testing::SaveScreenshot(&window, "login", "web-notice");
        for (QPushButton* button : window.webFace()->findChildren<QPushButton*>()) {
            if (button->text() == "关闭") {
                button->click();
            }
        }
        *result = window.result();
        return notice->text();
    }

    TWebServiceClass service_;
};

TEST_F(WebFaceNotice, ABuildWithoutTheBrowserSaysSo) {
    if (ui::WebLoginBuilt()) {
        GTEST_SKIP() << "this build has the browser";
    }
    int result = -1;
    EXPECT_TRUE(noticeOf("https://127.0.0.1:1/h5portal/onePortal/tappIndex.html", &result)
                    .contains("未包含 Web 登录组件"));
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(WebFaceNotice, APortalWithoutHttpsIsNotOpened) {
    if (!ui::WebLoginBuilt()) {
        GTEST_SKIP() << "this build has no browser";
    }
    int result = -1;
    const QString notice =
        noticeOf("http://127.0.0.1:1/h5portal/onePortal/tappIndex.html", &result);
    EXPECT_TRUE(notice.contains("https")) << notice.toStdString();
    EXPECT_EQ(result, QDialog::Rejected);
}

}  // namespace
}  // namespace tallisk
