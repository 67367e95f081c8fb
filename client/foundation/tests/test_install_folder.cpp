// A new installation folder starts from the installed sample: config.ini and
// the data files, never over what the folder already holds.
#include "foundation/startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tallisk {
namespace {

class SeedInstallFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        ASSERT_TRUE(home_.isValid());
        // The installed data folder: read-only files as a package leaves them.
        for (const auto& [name, text] : kInstalled) {
            write(data_.path(), name, text);
            QFile::setPermissions(data_.filePath(name),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }

    static void write(const QString& folder, const QString& name, const QByteArray& text) {
        const QString path = folder + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
    }

    QByteArray read(const QString& name) const {
        QFile file(home_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static inline const std::pair<QString, QByteArray> kInstalled[] = {
        {"config.ini", "[OSS]\nBucket=orvane\n"}, {"Report/Zkz.json", "{\"label\":{}}"},
        {"Report/fonts/extra.txt", "nested"},     {"translations/tallisk_en.qm", "qm"},
        {"README", "not for the user's folder"},
    };

    QTemporaryDir data_;
    QTemporaryDir home_;
};

TEST_F(SeedInstallFolderTest, CopiesSettingsAndDataFilesOnly) {
    EXPECT_TRUE(SeedInstallFolder(home_.path(), data_.path()));
    EXPECT_EQ(read("config.ini"), "[OSS]\nBucket=orvane\n");
    EXPECT_EQ(read("Report/Zkz.json"), "{\"label\":{}}");
    EXPECT_EQ(read("Report/fonts/extra.txt"), "nested");
    EXPECT_FALSE(QFileInfo::exists(home_.filePath("translations")));
    EXPECT_FALSE(QFileInfo::exists(home_.filePath("README")));
    // The user changes the settings later through the program.
    EXPECT_TRUE(QFileInfo(home_.filePath("config.ini")).permissions() & QFile::WriteOwner);
}

TEST_F(SeedInstallFolderTest, KeepsWhatTheFolderHolds) {
    write(home_.path(), "Report/Zkz.json", "own layout");
    EXPECT_TRUE(SeedInstallFolder(home_.path(), data_.path()));
    EXPECT_EQ(read("Report/Zkz.json"), "own layout");
    EXPECT_EQ(read("config.ini"), "[OSS]\nBucket=orvane\n");

    write(home_.path(), "config.ini", "[OSS]\nBucket=own\n");
    EXPECT_TRUE(SeedInstallFolder(home_.path(), data_.path()));
    EXPECT_EQ(read("config.ini"), "[OSS]\nBucket=own\n");
}

TEST_F(SeedInstallFolderTest, ReportsWhatCouldNotBeCopied) {
    // A file where the data folder has a folder: Report/ cannot be made.
    write(home_.path(), "Report", "in the way");
    EXPECT_FALSE(SeedInstallFolder(home_.path(), data_.path()));
    EXPECT_EQ(read("config.ini"), "[OSS]\nBucket=orvane\n") << "the rest is still copied";
}

}  // namespace
}  // namespace tallisk
