#include "scanner/folder_scanner.h"

#include "sane_test_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace tallisk {
namespace {

using testing::TBatchRecord;
using testing::WaitForBatch;

const QString kRoot = QStringLiteral("A1B2C3D4E5F620261214093000");

QString PageName(int number) {
    return kRoot + QString::number(number) + ".jpg";
}

class FolderScanner : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source_.isValid());
        ASSERT_TRUE(target_.isValid());
    }

    // A small JPEG whose grey level tells the page apart.
    void writePage(const QString& name) const {
        const cv::Mat page(40, 30, CV_8UC1, cv::Scalar(name.size() * 7 % 256));
        const QString path = source_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(cv::imwrite(path.toStdString(), page));
    }

    TBatchRecord scan(TFolderScanner& scanner, const std::function<void(int)>& onPage = {}) {
        QString error;
        EXPECT_TRUE(scanner.ScanBatch(target_.path(), QStringLiteral("ignored"), &error))
            << error.toStdString();
        TBatchRecord record = WaitForBatch(scanner, onPage);
        EXPECT_TRUE(record.finished);
        return record;
    }

    // "number:name" for each announced page; the file must be a whole copy.
    QStringList announced(const TBatchRecord& record) const {
        QStringList pages;
        for (const auto& [number, file] : record.pages) {
            EXPECT_EQ(QFileInfo(file).path(), target_.path());
            QFile copy(file);
            EXPECT_TRUE(copy.open(QIODevice::ReadOnly)) << file.toStdString();
            QFile original(sourceOf(QFileInfo(file).fileName()));
            EXPECT_TRUE(original.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), original.readAll()) << file.toStdString();
            pages.append(QString::number(number) + u':' + QFileInfo(file).fileName());
        }
        return pages;
    }

    QString sourceOf(const QString& name) const {
        for (const QString& path : {source_.filePath(name), source_.filePath("more/" + name)}) {
            if (QFile::exists(path)) {
                return path;
            }
        }
        return QString();
    }

    QTemporaryDir source_;
    QTemporaryDir target_;
};

TEST_F(FolderScanner, FeedsSheetsInNameOrderWithTheFolderFeedsPageNumbers) {
    // Sheets 1/2, 3/4, 11/12 (a sub-folder), a lonely front 7, a back without
    // its front (10) and a file that is no scanned page.
    for (int number : {1, 2, 3, 4, 7, 10}) {
        writePage(PageName(number));
    }
    writePage("more/" + PageName(11));
    writePage("more/" + PageName(12));
    writePage("notes.jpg");

    TFolderScanner scanner(source_.path());
    EXPECT_TRUE(scanner.DriverLoaded());
    EXPECT_EQ(scanner.ScannerName(), "图像文件夹");
    EXPECT_TRUE(scanner.Options().isEmpty());

    const TBatchRecord record = scan(scanner);
    EXPECT_FALSE(record.cancelled);
    EXPECT_EQ(record.problem, "");
    // Paths sort "<root>1", "<root>3", "<root>7", then "more/...". The lone
    // front 7 still takes two numbers: sheet 11/12 must not become its back.
    EXPECT_EQ(
        announced(record),
        QStringList({"1:" + PageName(1), "2:" + PageName(2), "3:" + PageName(3), "4:" + PageName(4),
                     "5:" + PageName(7), "7:" + PageName(11), "8:" + PageName(12)}));
    EXPECT_FALSE(QFile::exists(target_.filePath(PageName(10))));
    EXPECT_FALSE(QFile::exists(target_.filePath("notes.jpg")));
    EXPECT_EQ(QDir(target_.path()).entryList(QDir::Files | QDir::Hidden).size(), 7)
        << "no temporary file may stay behind";
}

TEST_F(FolderScanner, AnOddCountEndsWithALoneFront) {
    for (int number : {1, 2, 3}) {
        writePage(PageName(number));
    }
    TFolderScanner scanner(source_.path());
    EXPECT_EQ(announced(scan(scanner)),
              QStringList({"1:" + PageName(1), "2:" + PageName(2), "3:" + PageName(3)}));
}

TEST_F(FolderScanner, CancelStopsBeforeTheNextPage) {
    for (int number = 1; number <= 20; ++number) {
        writePage(PageName(number));
    }
    TFolderScanner scanner(source_.path());
    const TBatchRecord record = scan(scanner, [&](int) { scanner.Cancel(); });
    EXPECT_TRUE(record.cancelled);
    EXPECT_EQ(record.problem, "");
    EXPECT_GE(record.pages.size(), 1);
    EXPECT_LT(record.pages.size(), 20);
    announced(record);
}

TEST_F(FolderScanner, AMissingFolderIsNoScanner) {
    TFolderScanner scanner(source_.filePath("absent"));
    EXPECT_FALSE(scanner.DriverLoaded());
    QString error;
    EXPECT_FALSE(scanner.ScanBatch(target_.path(), kRoot, &error));
    EXPECT_TRUE(error.contains("absent")) << error.toStdString();
    EXPECT_FALSE(scanner.IsScanning());
}

TEST_F(FolderScanner, AnUnwritableTargetEndsTheBatchWithAReason) {
    writePage(PageName(1));
    writePage(PageName(2));
    TFolderScanner scanner(source_.path());
    // A folder where the page's file should be: it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(target_.filePath(PageName(1))));
    const TBatchRecord record = scan(scanner);
    EXPECT_FALSE(record.cancelled);
    EXPECT_TRUE(record.problem.contains(PageName(1))) << record.problem.toStdString();
    EXPECT_TRUE(record.pages.isEmpty());
}

}  // namespace
}  // namespace tallisk
