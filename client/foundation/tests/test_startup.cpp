#include "foundation/startup.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace tallisk {
namespace {

using testing::InstallFolderTest;

class StartupSettings : public InstallFolderTest {};

TEST_F(StartupSettings, EditionCaptionAndClientType) {
    struct Case {
        const char* name;
        const char* config;
        const char* caption;
        int clientType;
        bool logged;
    } const cases[] = {
        {"Harrowby", "[System]\nClientType=3\n[VERSION]\nMAIN= 3.2.1 \n", "Harrowby【V3.2.1】", 3,
         false},
        {"Quennet", "[SYSTEM]\nClientType=9\n[VERSION]\nMAIN=1\n", "Quennet【V1】", 9, false},
        {"Ostrel", "[system]\nclienttype=12\n", "Ostrel【V?】", 12, false},
        {"Vantrow", "[System]\nClientType=18\n", "Vantrow【V?】", 18, false},
        {"NotAnEdition", "[System]\nClientType=5\n[VERSION]\nMAIN=2\n", "Mirvo【V2】", 0, false},
        {"NotAnInteger", "[System]\nClientType=three\n", "Mirvo【V?】", 0, true},
        {"Missing", "", "Mirvo【V?】", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeConfig(c.config);
        ReadStartupSettings();
        EXPECT_EQ(LoginInfo.SysVerCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(LoginInfo.ClientType, c.clientType);
        EXPECT_EQ(loggedLines("ClientType").size(), c.logged ? 1 : 0);
    }
}

TEST_F(StartupSettings, LongSettingIsQuotedCut) {
    writeConfig("[System]\nClientType=" + QByteArray(1024 * 1024, 'x') + "\n");
    ReadStartupSettings();
    const QStringList lines = loggedLines("ClientType");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(": " + QString(kMaxShownValueChars, u'x') + "…"))
        << lines[0].right(40).toStdString();
}

TEST_F(StartupSettings, OtherStartupValues) {
    writeConfig(
        "[WEB]\nURL=  http://platform.example/webservice/ZelkService?wsdl \n"
        "[SYSTEM]\nUIStyle=1\n");
    ReadStartupSettings();
    EXPECT_EQ(LoginInfo.WebWSDL, "http://platform.example/webservice/ZelkService?wsdl");
    EXPECT_EQ(LoginInfo.ScanDevType, "1");
    EXPECT_FALSE(LoginInfo.DefUIStyle);
    EXPECT_EQ(LoginInfo.SysVer, "V?");
}

TEST_F(StartupSettings, PathsBelowInstallFolder) {
    SetInstallFolder("/srv/tallisk");
    EXPECT_EQ(LoginInfo.SysPath, "/srv/tallisk/");
    EXPECT_EQ(LoginInfo.ImagePath, "/srv/tallisk/Image/");
    EXPECT_EQ(LoginInfo.LocalJSONPath, "/srv/tallisk/TemplateJSON/");
    EXPECT_EQ(LoginInfo.AdoConnStr, "/srv/tallisk/DB/LocalDB.db");
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            old_ = qgetenv(name);
        }
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<QByteArray> old_;
};

TEST(InstallFolder, HomeOptionThenEnvironmentThenDataFolder) {
    const ScopedEnv data("XDG_DATA_HOME", "/tmp/xdg-data");
    {
        const ScopedEnv home("TALLISK_HOME", "/tmp/from-env");
        EXPECT_EQ(ResolveInstallFolder("/tmp/from-option"), "/tmp/from-option/");
        EXPECT_EQ(ResolveInstallFolder(""), "/tmp/from-env/");
    }
    const ScopedEnv home("TALLISK_HOME", QByteArray());
    EXPECT_EQ(ResolveInstallFolder(""), "/tmp/xdg-data/tallisk/");
}

TEST(InstanceLock, OneHolderPerInstallFolder) {
    QTemporaryDir dir;
    auto first = std::make_unique<TInstanceLock>(dir.path());
    ASSERT_TRUE(first->acquire(false));
    TInstanceLock second(dir.path());
    EXPECT_FALSE(second.acquire(false));
    EXPECT_FALSE(second.acquire(true)) << "a restart still finds the lock held";

    QTemporaryDir other;
    EXPECT_TRUE(TInstanceLock(other.path()).acquire(false)) << "another installation is free";

    first.reset();
    EXPECT_TRUE(second.acquire(false));
}

class StartUpSteps : public InstallFolderTest {};

TEST_F(StartUpSteps, AdmitsOneInstanceAndReadsSettings) {
    writeConfig("[System]\nClientType=9\n");
    QFile backup(home() + "tallisk.bak");
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.close();

    TStartUp first;
    EXPECT_EQ(first.run({}, home()), TStartUp::Admitted);
    EXPECT_EQ(LoginInfo.ClientType, 9);
    // Not recorded by an update: an operator's copy, which the start leaves.
    EXPECT_TRUE(QFileInfo::exists(home() + "tallisk.bak"));

    TStartUp second;
    EXPECT_EQ(second.run({"200"}, home()), TStartUp::AlreadyRunning);
    EXPECT_TRUE(PendingLogLines().isEmpty()) << "the second instance ends silently";
}

}  // namespace
}  // namespace tallisk
