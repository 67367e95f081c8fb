// What the web face of the sign-in window decides, without the browser: which
// cookie of the browser's store is the portal's identity cookie "hcyid", and
// the texts of a refused web sign-in.
#pragma once

#include "service/service_records.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>

namespace tallisk::ui {

// The portal's address (setting WEB/VantrowLogin).
QUrl WebPortalUrl();

// Only an https portal is trusted with the identity.
bool IsHttpsPortal(const QUrl& portal);

// The identity cookie as the browser's cookie store reports cookies, one at a
// time: only a cookie named "hcyid" of the portal's own host counts, and only
// when the portal is https. A cookie another site set (for its own host or for
// a parent domain) never does.
class TPortalCookies {
  public:
    explicit TPortalCookies(QUrl portal) : portal_(std::move(portal)) {}

    void add(const QNetworkCookie& cookie);
    void remove(const QNetworkCookie& cookie);

    // The portal user's login name, double quotes removed; empty while the
    // portal has set none.
    QString identity() const;

    bool isPortalIdentity(const QNetworkCookie& cookie) const;

  private:
    QUrl portal_;
    QList<QNetworkCookie> cookies_;
};

// The warning after the platform refused the web identity or did not answer.
QString WebSignInRefusalText(const std::optional<ReturnUserLogin>& answer);

}  // namespace tallisk::ui
