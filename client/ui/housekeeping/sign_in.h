// What the sign-in window decides, without the window: the checks of the
// typed name and password, the texts of every outcome and the remembered
// user names of UserList.txt.
#pragma once

#include "service/service_records.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tallisk::ui {

enum class TSignInField { None, User, Password };

struct TSignInCheck {
    TSignInField field = TSignInField::None;  // the field to focus
    QString message;                          // empty when both are given
};

// Both texts are checked trimmed: the name first, then the password.
TSignInCheck CheckSignInInput(const QString& user, const QString& password);

// The information line after the platform answered (or did not): "登录成功"
// for result "00", else the reason.
QString SignInOutcomeText(const std::optional<ReturnUserLogin>& answer);
bool SignInSucceeded(const std::optional<ReturnUserLogin>& answer);

// One of these designed texts as the operator reads it: the fixed words in
// the windows' language, the platform's reason as it came.
QString ShownSignInText(const QString& designed);

// SysPath + "UserList.txt".
QString UserListFileName();
// One name per line, UTF-8; blank lines skipped; empty when the file is
// missing.
QStringList LoadUserList(const QString& fileName);
bool SaveUserList(const QString& fileName, const QStringList& names);
// `names` with `user` at the top (moved there, or inserted when new).
QStringList PromoteUser(QStringList names, const QString& user);

}  // namespace tallisk::ui
