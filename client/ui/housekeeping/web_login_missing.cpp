// The web face of a build without the browser: it says so, and closing it
// cancels the sign-in.
#include "housekeeping/web_login_face.h"

namespace tallisk::ui {

namespace {

class TMissingWebLogin : public TWebLoginFace {
  public:
    explicit TMissingWebLogin(QWidget* parent) : TWebLoginFace(parent) {
        showNotice(
            tr("此版本的程序未包含 Web 登录组件（Qt WebEngine），无法进行 Web 登录。"
               "请安装包含 Web 登录组件的版本。"));
    }
};

}  // namespace

bool WebLoginBuilt() {
    return false;
}

TWebLoginFace* CreateWebLoginFace(const QUrl&, TWebServiceClass&, TOperatorDialogs&,
                                  QWidget* parent) {
    return new TMissingWebLogin(parent);
}

}  // namespace tallisk::ui
