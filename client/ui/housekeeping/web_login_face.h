// The web face of the sign-in window (edition 18): the partner portal's page,
// on which the operator signs in; the face then signs in to the platform with
// the portal's identity. The browser is an optional part of the build:
// without it the face only says so.
#pragma once

#include <QUrl>
#include <QWidget>

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

class TOperatorDialogs;

class TWebLoginFace : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    // The window closes: no more looking for a sign-in.
    virtual void stop() {}

  signals:
    // The face is done: signed in to the platform, or not (refused, or the
    // operator closed a face that cannot sign in).
    void finished(bool signedIn);

  protected:
    // Replaces the face's content with a notice and a "关闭" button.
    void showNotice(const QString& text);
};

// False when this build has no browser.
bool WebLoginBuilt();

// The face for the portal at `portal`; it starts loading at once.
TWebLoginFace* CreateWebLoginFace(const QUrl& portal, TWebServiceClass& service,
                                  TOperatorDialogs& dialogs, QWidget* parent);

}  // namespace tallisk::ui
