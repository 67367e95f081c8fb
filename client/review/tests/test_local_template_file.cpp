#include "review/local_template_file.h"
#include "review/title_image_cut.h"

#include "pipeline/lookup_caches.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

namespace tallisk {
namespace {

QString FolderOf(const QTemporaryDir& folder) {
    return folder.path() + u'/';
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LocalTemplateFile, PaperIdsThatCannotNameAFileAreRefused) {
    QTemporaryDir folder;
    QMutex lock;
    TLocalTemplateCache cache(lock);
    for (const char* id : {"../x", "a/b", "", "a b", "..", "x.json", "试卷", "a\\b"}) {
        const QString paperId = QString::fromUtf8(id);
        EXPECT_FALSE(IsValidPaperId(paperId)) << id;
        EXPECT_TRUE(LocalTemplatePath(FolderOf(folder), paperId).isEmpty()) << id;
        const TLocalTemplateSave saved = SaveLocalTemplate(FolderOf(folder), paperId, "{}", cache);
        EXPECT_FALSE(saved.ok) << id;
        EXPECT_FALSE(saved.error.isEmpty()) << id;
    }
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_TRUE(QDir(FolderOf(folder)).isEmpty());
    EXPECT_TRUE(IsValidPaperId("2026121401_0201_01_A"));
    EXPECT_TRUE(IsValidPaperId("paper-7"));
}

TEST(LocalTemplateFile, WrittenWholeThenCachedAndReadBackAtStart) {
    QTemporaryDir folder;
    const QString root = FolderOf(folder) + "TemplateJSON/";
    QMutex lock;
    TLocalTemplateCache cache(lock);
    const QString id = QStringLiteral("2026121401_0201_01_A");
    const QString text = QStringLiteral("\n{\n\t\"h_PName_2\":\t\"数学\"\n}\n");
    EXPECT_FALSE(LocalTemplateExists(root, id));

    const TLocalTemplateSave saved = SaveLocalTemplate(root, id, text, cache);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    EXPECT_EQ(saved.path, QDir::cleanPath(root + id + ".json"));
    EXPECT_TRUE(LocalTemplateExists(root, id));
    EXPECT_EQ(Read(saved.path), text.toUtf8());
    EXPECT_EQ(cache.Text(id), text.trimmed());
    // Nothing but the file: no temporary file left behind.
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList({id + ".json"}));

    // The start-up reader gets the same text.
    QMutex otherLock;
    TLocalTemplateCache startUp(otherLock);
    EXPECT_EQ(startUp.Load(root), QStringList({id}));
    EXPECT_EQ(startUp.Text(id), text.trimmed());
}

TEST(LocalTemplateFile, AFailedWriteLeavesFileAndCacheAlone) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    QTemporaryDir folder;
    const QString root = FolderOf(folder);
    QMutex lock;
    TLocalTemplateCache cache(lock);
    ASSERT_TRUE(SaveLocalTemplate(root, "P-1", "{\"old\":1}", cache).ok);
    ASSERT_TRUE(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const TLocalTemplateSave saved = SaveLocalTemplate(root, "P-1", "{\"new\":2}", cache);
    QFile::setPermissions(root,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(cache.Text("P-1"), QStringLiteral("{\"old\":1}"));
    EXPECT_EQ(Read(root + "P-1.json"), QByteArray("{\"old\":1}"));
}

TEST(LocalTemplateFile, ANameTakenByAFolderLeavesTheCacheAlone) {
    QTemporaryDir folder;
    const QString root = FolderOf(folder);
    ASSERT_TRUE(QDir().mkpath(root + "P-1.json"));
    QMutex lock;
    TLocalTemplateCache cache(lock);
    cache.Put("P-1", "{\"old\":1}");
    const TLocalTemplateSave saved = SaveLocalTemplate(root, "P-1", "{\"new\":2}", cache);
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(cache.Text("P-1"), QStringLiteral("{\"old\":1}"));
}

TEST(TitleImageCut, CutsTheRectangleClippedToTheImage) {
    QTemporaryDir folder;
    const QString root = FolderOf(folder);
    cv::Mat page(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    const QString pagePath = root + "page.png";
    ASSERT_TRUE(cv::imwrite(pagePath.toStdString(), page));

    const QString first = SaveTitleCut(pagePath, QRect(250, 20, 100, 40), root + "cuts");
    const QString second = SaveTitleCut(pagePath, QRect(10, 20, 30, 40), root + "cuts");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("A_"));
    EXPECT_TRUE(first.endsWith(".jpg"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir::cleanPath(root + "cuts"));
    const cv::Mat cut = cv::imread(first.toStdString());
    EXPECT_EQ(cut.cols, 50);
    EXPECT_EQ(cut.rows, 40);

    EXPECT_TRUE(SaveTitleCut(pagePath, QRect(400, 20, 30, 40), root).isEmpty());
    EXPECT_TRUE(SaveTitleCut(root + "none.png", QRect(10, 20, 30, 40), root).isEmpty());
}

}  // namespace
}  // namespace tallisk
