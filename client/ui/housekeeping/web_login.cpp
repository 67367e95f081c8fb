#include "housekeeping/web_login.h"

#include "foundation/settings.h"

#include <QCoreApplication>

namespace tallisk::ui {

namespace {

const QString kIdentityCookie = QStringLiteral("hcyid");

}  // namespace

QUrl WebPortalUrl() {
    return QUrl(
        ReadString(QStringLiteral("WEB"), QStringLiteral("VantrowLogin"), QString()).trimmed());
}

bool IsHttpsPortal(const QUrl& portal) {
    return portal.isValid() && portal.scheme() == QLatin1String("https") &&
           !portal.host().isEmpty();
}

bool TPortalCookies::isPortalIdentity(const QNetworkCookie& cookie) const {
    if (!IsHttpsPortal(portal_) || QString::fromLatin1(cookie.name()) != kIdentityCookie) {
        return false;
    }
    // A host-only cookie carries the host; one the portal set with a Domain
    // attribute of its own host carries it with a leading dot.
    QString domain = cookie.domain();
    if (domain.startsWith(u'.')) {
        domain.remove(0, 1);
    }
    return domain.compare(portal_.host(), Qt::CaseInsensitive) == 0;
}

void TPortalCookies::add(const QNetworkCookie& cookie) {
    remove(cookie);
    cookies_.append(cookie);
}

void TPortalCookies::remove(const QNetworkCookie& cookie) {
    cookies_.removeIf([&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
}

QString TPortalCookies::identity() const {
    // The newest portal cookie wins when the portal set it for two paths.
    for (auto it = cookies_.crbegin(); it != cookies_.crend(); ++it) {
        if (isPortalIdentity(*it)) {
            QString value = QString::fromUtf8(it->value());
            value.remove(u'"');
            return value.trimmed();
        }
    }
    return {};
}

QString WebSignInRefusalText(const std::optional<ReturnUserLogin>& answer) {
    if (!answer) {
        return QCoreApplication::translate("TfrmLogin", "登入异常!");
    }
    return QCoreApplication::translate("TfrmLogin", "登入异常：") + answer->resultStr;
}

}  // namespace tallisk::ui
