/*
 * Decides what the sign-in window checks and says, apart from the window: refusals for a blank
 * name or password, the text for each platform outcome, the move from these designed Chinese texts
 * to the window language, and the remembered user names kept one per line in a file under SysPath.
 * The checks and outcome texts are built in the designed Chinese, so ShownSignInText must receive
 * them unchanged. The user list goes through LoadUserList, then PromoteUser, then SaveUserList.
 */
#include "housekeeping/sign_in.h"

#include "foundation/globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace tallisk::ui {

TSignInCheck CheckSignInInput(const QString& user, const QString& password) {
    // The name is checked first, so with both blank only the name is reported; whitespace alone,
    // such as "  ", counts as blank.
    if (user.trimmed().isEmpty()) {
        return {TSignInField::User, QStringLiteral("登录失败！错误原因：用户名不能为空。")};
    }
    if (password.trimmed().isEmpty()) {
        return {TSignInField::Password, QStringLiteral("登录失败！错误原因：密码不能为空。")};
    }
    return {};
}

bool SignInSucceeded(const std::optional<ReturnUserLogin>& answer) {
    return answer && answer->result == QLatin1String("00");
}

QString SignInOutcomeText(const std::optional<ReturnUserLogin>& answer) {
    if (!answer) {
        return QStringLiteral("登录失败！错误原因：网络异常");
    }
    if (!SignInSucceeded(answer)) {
        return QStringLiteral("登录失败！错误原因：") + answer->resultStr;
    }
    return QStringLiteral("登录成功");
}

QString ShownSignInText(const QString& designed) {
    static const char* const kContext = "tallisk::ui::TfrmLogin";
    // Whole texts first, then the refusal's fixed words before the platform's reason.
    static const char* const kFixed[] = {
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmLogin", "登录失败！错误原因：用户名不能为空。"),
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmLogin", "登录失败！错误原因：密码不能为空。"),
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmLogin", "登录失败！错误原因：网络异常"),
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmLogin", "登录成功"),
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmLogin", "正在登录，请稍候……"),
    };
    // Whole texts are matched before the prefix, because the two blank-field refusals also start
    // with the refusal prefix and would otherwise keep their tails untranslated.
    for (const char* fixed : kFixed) {
        if (designed == QString::fromUtf8(fixed)) {
            return QCoreApplication::translate(kContext, fixed);
        }
    }
    static const char* const kRefused =
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmLogin", "登录失败！错误原因：");
    const QString refused = QString::fromUtf8(kRefused);
    if (designed.startsWith(refused)) {
        // Example: the prefix followed by a platform reason gives the translated prefix with the
        // reason left exactly as the platform sent it.
        return QCoreApplication::translate(kContext, kRefused) + designed.mid(refused.size());
    }
    return designed;
}

QString UserListFileName() {
    return LoginInfo.SysPath + QStringLiteral("UserList.txt");
}

QStringList LoadUserList(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Trimming also removes the '\r' that a CRLF line keeps after the split on '\n'.
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}

bool SaveUserList(const QString& fileName, const QStringList& names) {
    // QSaveFile replaces the file only on commit, so a failed write leaves the earlier list in
    // place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (const QString& name : names) {
        file.write(name.toUtf8() + '\n');
    }
    return file.commit();
}

QStringList PromoteUser(QStringList names, const QString& user) {
    // removeAll drops every copy, so the user appears once, at index 0.
    names.removeAll(user);
    names.prepend(user);
    return names;
}

}  // namespace tallisk::ui
