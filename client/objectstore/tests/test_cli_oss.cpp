// tallisk-cli's oss command against the store routes, as an operator's
// connectivity check would use it.
#include "store_sim.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tallisk {
namespace {

using Outcome = testing::CliOutcome;

class CliOss : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(home()));
        QFile config(home() + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[OSS]\nEndpoint=oss.invalid\nBucket=cli-bucket\n"
                                    "AccessKeyId=CliKeyId00000001\nAccessKeySecret=cli-secret\n"
                                    "Vhost=%1\n")
                         .arg(sim_.host())
                         .toUtf8());
    }

    Outcome run(const QStringList& args) const {
        Outcome outcome = testing::runCli(TALLISK_CLI_PATH, home(), args,
                                          QProcessEnvironment::systemEnvironment(), 60000);
        EXPECT_FALSE(outcome.timedOut);
        return outcome;
    }

    QString home() const { return dir_.path() + "/home"; }

    QTemporaryDir dir_;
    testing::StoreSim sim_{"cli-bucket", "CliKeyId00000001", "cli-secret"};
};

TEST_F(CliOss, PutThenGet) {
    const QString source = dir_.path() + "/a1.jpg";
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sheet image");
    file.close();

    const Outcome put = run({"oss", "put", "/2019/exam1", source});
    EXPECT_EQ(put.status, 0) << put.err.toStdString();
    EXPECT_EQ(put.out, "uploaded score/2019/exam1/a1.jpg\n");
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/back"));
    const QString target = dir_.path() + "/back/a1.jpg";
    const Outcome get = run({"oss", "get", "2019/exam1", target});
    EXPECT_EQ(get.status, 0) << get.err.toStdString();
    EXPECT_EQ(get.out, "downloaded score/2019/exam1/a1.jpg\n");
    QFile fetched(target);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), "sheet image");
}

TEST_F(CliOss, RefusedCommands) {
    struct Case {
        const char* name;
        QStringList args;
        int status;
    } const cases[] = {
        {"MissingFile", {"oss", "put", "f", dir_.path() + "/none.jpg"}, 1},
        {"NoFile", {"oss", "put", "f"}, 2},
        {"UnknownVerb", {"oss", "list", "f", "x"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_FALSE(outcome.err.isEmpty());
    }
    EXPECT_EQ(sim_.requests(), 0);
}

}  // namespace
}  // namespace tallisk
