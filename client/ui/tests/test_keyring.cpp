// The remembered sign-in password in the desktop keyring: the keyring on its
// own, and the sign-in window with a test keyring (a private bus with
// gnome-keyring-daemon, unlocked) and with no Secret Service at all.
#include "keyring_test_bus.h"
#include "window_test_support.h"

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "housekeeping/frm_login.h"
#include "housekeeping/password_keyring.h"
#include "service/web_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

namespace tallisk {
namespace {

using testing::TKeyringTestBus;
using testing::WaitFor;

// Holds the three values readFinished carries after its first argument. The defaults, unavailable
// with no password and no reason, are what ReadNow hands back when no answer comes.
struct TReadAnswer {
    bool available = false;
    QString password;
    QString reason;
};

// Turns the keyring's asynchronous read into a blocking call. The spy is attached before read() so
// an answer emitted at once is not lost. Arguments 1 to 3 of the one readFinished become
// available, password and reason; argument 0 is not looked at.
TReadAnswer ReadNow(ui::TPasswordKeyring& keyring, const QString& user) {
    QSignalSpy spy(&keyring, &ui::TPasswordKeyring::readFinished);
    keyring.read(user);
    // EXPECT rather than ASSERT, so the helper can still return a value; on a timeout the empty
    // check below returns the default answer.
    EXPECT_TRUE(WaitFor([&] { return spy.size() == 1; }, 20000))
        << "no answer for " << user.toStdString();
    if (spy.isEmpty()) {
        return {};
    }
    const QList<QVariant> args = spy.takeFirst();
    return {args.at(1).toBool(), args.at(2).toString(), args.at(3).toString()};
}

// True only if storeFinished arrives within 20 s and its second argument reports success; the &&
// means spy.at(0) is read only once a signal is there.
bool StoreNow(ui::TPasswordKeyring& keyring, const QString& user, const QString& password) {
    QSignalSpy spy(&keyring, &ui::TPasswordKeyring::storeFinished);
    keyring.store(user, password);
    return WaitFor([&] { return spy.size() == 1; }, 20000) && spy.at(0).at(1).toBool();
}

// As StoreNow but for forgetFinished; the first test relies on it being true for a user with
// nothing stored.
bool ForgetNow(ui::TPasswordKeyring& keyring, const QString& user) {
    QSignalSpy spy(&keyring, &ui::TPasswordKeyring::forgetFinished);
    keyring.forget(user);
    return WaitFor([&] { return spy.size() == 1; }, 20000) && spy.at(0).at(1).toBool();
}

// What the Secret Service itself holds, asked with another client.
QString SecretToolLookup(const QString& service, const QString& user) {
    // The lookup attributes user, server and type are the ones the keyring's entries are expected
    // to carry. The output is taken as UTF-8 without trimming, so the exact comparison checks the
    // text byte for byte. If the tool fails to start or times out, the string is empty.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("user"), user, QStringLiteral("server"),
                service, QStringLiteral("type"), QStringLiteral("plaintext")});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QByteArray ConfigText() {
    // Raw bytes of config.ini under LoginInfo.SysPath, or empty bytes when it cannot be opened, so
    // the "contains" checks look at what is really on disk.
    QFile file(LoginInfo.SysPath + QStringLiteral("config.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test runs against the simulator over an installation folder; SetUp writes the simulator's
// client config before any window is made.
class KeyringSignIn : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        configure(sim_->clientConfig());
    }

    // Skips the test (with the reason) where the bus cannot be had.
    bool useBus(TKeyringTestBus::Kind kind) {
        // The reason goes to reason_ because GTEST_SKIP has to run in the test body itself, which
        // USE_BUS_OR_SKIP does with it.
        QString skip;
        if (TKeyringTestBus::Use(kind, &skip) == nullptr) {
            reason_ = skip;
            return false;
        }
        return true;
    }

    // A window whose keyring has answered.
    std::unique_ptr<ui::TfrmLogin> openWindow() {
        // The spy is attached before show() so the keyring's answer cannot slip past; after the
        // wait the box state and the filled password field are final for the caller.
        auto window = std::make_unique<ui::TfrmLogin>(service_);
        QSignalSpy ready(window.get(), &ui::TfrmLogin::rememberedPasswordReady);
        // The keyring answers later: the window is never held up by it.
        EXPECT_EQ(rememberBox(*window)->toolTip(), "正在连接桌面密钥环……");
        window->show();
        EXPECT_TRUE(WaitFor([&] { return ready.size() == 1; }, 20000));
        return window;
    }

    // Relies on the window having one check box: findChild returns the first it finds.
    static QCheckBox* rememberBox(ui::TfrmLogin& window) { return window.findChild<QCheckBox*>(); }
    static QLineEdit* passwordField(ui::TfrmLogin& window) {
        // The first line edit in Password echo mode, or nullptr when the window has none.
        for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            if (edit->echoMode() == QLineEdit::Password) {
                return edit;
            }
        }
        return nullptr;
    }

    // Types, sets "记住密码", signs in and waits for the keyring's work
    // (stored or forgotten) that follows.
    void signIn(ui::TfrmLogin& window, const QString& user, const QString& password,
                bool remember) {
        // The user name is typed into the combo box's editable text.
        window.findChild<QComboBox*>()->setEditText(user);
        passwordField(window)->setText(password);
        rememberBox(window)->setChecked(remember);
        QSignalSpy finished(&window, &ui::TfrmLogin::signInFinished);
        QSignalSpy stored(window.keyring(), &ui::TPasswordKeyring::storeFinished);
        QSignalSpy forgotten(window.keyring(), &ui::TPasswordKeyring::forgetFinished);
        // Every button captioned "登录" is clicked, matched by its text.
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == "登录") {
                button->click();
            }
        }
        ASSERT_TRUE(WaitFor([&] { return finished.size() == 1; }));
        ASSERT_TRUE(finished.at(0).at(0).toBool()) << window.SysInfo().toStdString();
        // Only an enabled box leads the window to store or forget after signing in; with it
        // disabled, as with no Secret Service, no keyring answer is awaited.
        if (rememberBox(window)->isEnabled()) {
            ASSERT_TRUE(WaitFor([&] { return !stored.isEmpty() || !forgotten.isEmpty(); }, 20000));
            // stored + forgotten joins both spies' records; each answer's second argument must be
            // true, and its third, the reason, is printed when it is not.
            for (const QList<QVariant>& answer : stored + forgotten) {
                EXPECT_TRUE(answer.at(1).toBool()) << answer.at(2).toString().toStdString();
            }
        }
    }

    QString reason_;
    TWebServiceClass service_;
};

// A macro because GTEST_SKIP returns from the function it is written in, which has to be the test
// body.
#define USE_BUS_OR_SKIP(kind)                   \
    if (!useBus(TKeyringTestBus::Kind::kind)) { \
        GTEST_SKIP() << reason_.toStdString();  \
    }

TEST_F(KeyringSignIn, TheKeyringStoresReadsAndForgetsEachInstallationsPassword) {
    USE_BUS_OR_SKIP(UnlockedKeyring);
    // Two installation paths must give two service names, so the passwords of one never show in
    // the other.
    ui::TPasswordKeyring first(ui::TPasswordKeyring::ServiceFor(scratch() + "/a"));
    ui::TPasswordKeyring second(ui::TPasswordKeyring::ServiceFor(scratch() + "/b"));
    EXPECT_NE(first.service(), second.service());

    // With nothing stored the keyring still counts as available: an absent entry is an empty
    // password, not an error.
    const TReadAnswer none = ReadNow(first, "demo");
    EXPECT_TRUE(none.available) << none.reason.toStdString();
    EXPECT_TRUE(none.password.isEmpty());

    // Spaces at both ends and non-ASCII text, to show the password is kept exactly as typed.
    ASSERT_TRUE(StoreNow(first, "demo", " pass 密码 "));
    EXPECT_EQ(ReadNow(first, "demo").password, " pass 密码 ") << "kept as typed";
    EXPECT_TRUE(ReadNow(second, "demo").password.isEmpty()) << "another installation's";
    EXPECT_TRUE(ReadNow(first, "alice").password.isEmpty()) << "another user's";
    // Checked through a second client only where secret-tool is installed.
    if (!QStandardPaths::findExecutable("secret-tool").isEmpty()) {
        EXPECT_EQ(SecretToolLookup(first.service(), "demo"), " pass 密码 ")
            << "held by the Secret Service itself";
    }

    ASSERT_TRUE(StoreNow(first, "demo", "changed"));
    EXPECT_EQ(ReadNow(first, "demo").password, "changed") << "a second store replaces";
    EXPECT_TRUE(ForgetNow(first, "demo"));
    const TReadAnswer forgotten = ReadNow(first, "demo");
    EXPECT_TRUE(forgotten.available);
    EXPECT_TRUE(forgotten.password.isEmpty());
    EXPECT_TRUE(ForgetNow(first, "demo")) << "forgetting what is not there succeeds";
}

// Ticked, the sign-in stores the password; the next window fills it in; signing in unticked
// forgets it and clears the remembered user.
TEST_F(KeyringSignIn, RemembersThePasswordInTheKeyringUntilSignedInUnticked) {
    USE_BUS_OR_SKIP(UnlockedKeyring);
    {
        auto window = openWindow();
        EXPECT_TRUE(rememberBox(*window)->isEnabled())
            << rememberBox(*window)->toolTip().toStdString();
        EXPECT_FALSE(rememberBox(*window)->isChecked());
        // The spaces around " demo " are expected to be trimmed before the name is written.
        signIn(*window, " demo ", "demo123", true);
    }
    EXPECT_EQ(ReadString("USER", "USERID", {}), "demo");
    EXPECT_FALSE(ConfigText().contains("demo123")) << "the password never reaches config.ini";
    {
        auto window = openWindow();
        EXPECT_EQ(window->findChild<QComboBox*>()->currentText(), "demo");
        EXPECT_EQ(passwordField(*window)->text(), "demo123");
        EXPECT_TRUE(rememberBox(*window)->isChecked());
        testing::SaveScreenshot(window.get(), "login", "remembered-password");
        signIn(*window, "demo", "demo123", false);
    }
    EXPECT_EQ(ReadString("USER", "USERID", {}), "");
    // The service name for this installation's home folder, the one the window's keyring is
    // expected to use.
    ui::TPasswordKeyring keyring(ui::TPasswordKeyring::ServiceFor(home()));
    EXPECT_TRUE(ReadNow(keyring, "demo").password.isEmpty()) << "unticked: forgotten";
    {
        auto window = openWindow();
        EXPECT_TRUE(passwordField(*window)->text().isEmpty());
        EXPECT_FALSE(rememberBox(*window)->isChecked());
        EXPECT_TRUE(rememberBox(*window)->isEnabled());
    }
}

// A password remembered for alice must not survive a sign-in as demo with the box unticked.
TEST_F(KeyringSignIn, SigningInAsAnotherUserUntickedForgetsTheRememberedOne) {
    USE_BUS_OR_SKIP(UnlockedKeyring);
    ui::TPasswordKeyring keyring(ui::TPasswordKeyring::ServiceFor(home()));
    ASSERT_TRUE(StoreNow(keyring, "alice", "alice-pw"));
    WriteString("USER", "USERID", "alice");
    {
        auto window = openWindow();
        EXPECT_EQ(passwordField(*window)->text(), "alice-pw");
        signIn(*window, "demo", "demo123", false);
    }
    // Re-read until empty, each try a fresh read, in case the forget lands after the sign-in
    // returns.
    EXPECT_TRUE(WaitFor([&] { return ReadNow(keyring, "alice").password.isEmpty(); }, 20000));
    EXPECT_EQ(ReadString("USER", "USERID", {}), "");
}

// A password left in plain text in config.ini is moved on opening: erased from the file, stored in
// the keyring, filled in and ticked.
TEST_F(KeyringSignIn, APlainPasswordInConfigIniMovesToTheKeyring) {
    USE_BUS_OR_SKIP(UnlockedKeyring);
    configure(sim_->clientConfig() + "\n[USER]\nUSERID=demo\nUSERPWD=demo123\n");
    auto window = openWindow();
    EXPECT_FALSE(ConfigText().contains("demo123"));
    // Without clearing the cache ReadString could return the value read before the window erased
    // it.
    ClearSettingsCache();
    EXPECT_EQ(ReadString("USER", "USERPWD", {}), "");
    EXPECT_EQ(ReadString("USER", "USERID", {}), "demo") << "the name stays";
    EXPECT_EQ(passwordField(*window)->text(), "demo123");
    EXPECT_TRUE(rememberBox(*window)->isChecked());
    EXPECT_TRUE(rememberBox(*window)->isEnabled());
    ui::TPasswordKeyring keyring(ui::TPasswordKeyring::ServiceFor(home()));
    EXPECT_EQ(ReadNow(keyring, "demo").password, "demo123");
}

// With no Secret Service on the bus the box is disabled and unticked, and its tooltip starts with
// a fixed sentence followed by the keyring's own reason.
TEST_F(KeyringSignIn, WithoutASecretServiceTheBoxIsOffAndSaysWhy) {
    USE_BUS_OR_SKIP(NoSecretService);
    configure(sim_->clientConfig() + "\n[USER]\nUSERID=demo\nUSERPWD=demo123\n");
    auto window = openWindow();
    QCheckBox* box = rememberBox(*window);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->toolTip().startsWith("无法记住密码：密码只保存在桌面密钥环中。"))
        << box->toolTip().toStdString();
    EXPECT_GT(box->toolTip().size(), QString("无法记住密码：密码只保存在桌面密钥环中。").size())
        << "and the keyring's reason";
    EXPECT_FALSE(ConfigText().contains("demo123")) << "erased even where it cannot move";
    EXPECT_EQ(passwordField(*window)->text(), "demo123") << "still offered for this sign-in";
    testing::SaveScreenshot(window.get(), "login", "no-keyring");

    // Passing box->isChecked() signs in with the box as the window left it, which is unticked
    // here.
    signIn(*window, "demo", "demo123", box->isChecked());
    EXPECT_EQ(ReadString("USER", "USERID", {}), "") << "nothing remembered without a keyring";
}

}  // namespace
}  // namespace tallisk
