#include "foundation/common.h"

#include "foundation/errors.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace tallisk {
namespace {

// A scratch folder with helpers to lay out files in it.
class FileTest : public ::testing::Test {
  protected:
    QString path(const QString& relative) const { return dir_.path() + '/' + relative; }
    void write(const QString& relative, const QByteArray& bytes = "x") const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    QByteArray read(const QString& relative) const {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

class Folders : public FileTest {};

TEST_F(Folders, ForceFolderCreatesParentsOrRaises) {
    EXPECT_TRUE(ForceFolder(path("a/b/c")));
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    EXPECT_TRUE(ForceFolder(path("a/b/c")));

    write("file");
    try {
        ForceFolder(path("file/sub"));
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("创建文件夹失败:") + path("file/sub"));
    }
}

TEST_F(Folders, FileSizeOf) {
    write("five", "12345");
    write("empty", "");
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    EXPECT_EQ(FileSizeOf(path("five")), 5u);
    EXPECT_EQ(FileSizeOf(path("empty")), 0u);
    EXPECT_EQ(FileSizeOf(path("missing")), 4294967295u);
    EXPECT_EQ(FileSizeOf(path("folder")), 4294967295u);
}

TEST_F(Folders, DeleteFolderRemovesContentButNotLinkTargets) {
    write("gone/a/b.txt");
    write("outside/keep.txt");
    ASSERT_TRUE(QFile::link(path("outside"), path("gone/link")));
    EXPECT_TRUE(DeleteFolder(path("gone")));
    EXPECT_FALSE(exists("gone"));
    EXPECT_TRUE(exists("outside/keep.txt"));
    EXPECT_FALSE(DeleteFolder(path("gone")));
    EXPECT_FALSE(DeleteFolder(path("outside/keep.txt")));
    EXPECT_FALSE(DeleteFolder(QString()));
}

TEST_F(Folders, RunHiddenDeleteMatchesPatternInFolderOrTree) {
    struct Case {
        const char* name;
        bool recursive;
        bool subDeleted;
    } const cases[] = {{"TopOnly", false, false}, {"WithSubFolders", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("old.bak");
        write("UPPER.BAK");
        write("old.bak.txt");
        write("sub/inner.bak");
        ASSERT_TRUE(QDir().mkpath(path("folder.bak")));
        RunHiddenDelete(path("*.bak"), c.recursive);
        EXPECT_FALSE(exists("old.bak"));
        EXPECT_FALSE(exists("UPPER.BAK"));
        EXPECT_TRUE(exists("old.bak.txt"));
        EXPECT_EQ(exists("sub/inner.bak"), !c.subDeleted);
        EXPECT_TRUE(exists("folder.bak")) << "folders are never deleted";
    }
}

TEST_F(Folders, FindFilesWalksBreadthFirst) {
    write("b.log");
    write("n.txt");
    write("a/x.log");
    write("a/deep/y.LOG");
    write("c/z.log");
    write("c/noext");

    QStringList found{"kept"};
    FindFiles(path(""), "*.log", found);
    EXPECT_EQ(found, QStringList({"kept", path("b.log"), path("a/x.log"), path("c/z.log"),
                                  path("a/deep/y.LOG")}));

    QStringList all;
    FindFiles(path(""), ".*", all);
    EXPECT_EQ(all.size(), 6);
}

TEST(Processes, FoundAndTerminatedByExecutableName) {
    QTemporaryDir dir;
    const QString sleeper = dir.path() + "/tallisk-sleeper";
    ASSERT_TRUE(QFile::copy("/bin/sleep", sleeper));
    QFile(sleeper).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QProcess process;
    process.start(sleeper, {"60"});
    ASSERT_TRUE(process.waitForStarted());

    EXPECT_TRUE(ProcessExists("TALLISK-SLEEPER")) << "names compare without case";
    EXPECT_TRUE(ProcessExists("/elsewhere/tallisk-sleeper")) << "the folder is ignored";
    EXPECT_FALSE(ProcessExists("tallisk-sleeper-not"));
    EXPECT_TRUE(KillProcess("tallisk-sleeper"));
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_FALSE(ProcessExists("tallisk-sleeper"));
    EXPECT_FALSE(KillProcess("tallisk-sleeper"));
}

TEST(Stamps, FormsAndVersion) {
    EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(NowStamp()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3}$")
                    .match(NowStampMs())
                    .hasMatch());
    const QString guid = NewGuidText();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(guid).hasMatch()) << guid.toStdString();
    EXPECT_NE(guid, NewGuidText());
    EXPECT_EQ(GetFileVersionText(QFileInfo("/proc/self/exe").symLinkTarget()), TALLISK_VERSION);
    EXPECT_EQ(GetFileVersionText("/bin/sleep"), "");
    const QString mac = GetMacAddress();
    EXPECT_TRUE(mac == "mac not found" ||
                QRegularExpression("^[0-9A-F]{12}$").match(mac).hasMatch())
        << mac.toStdString();
}

TEST(Numbers, RoundHalfUp) {
    const std::pair<double, std::int64_t> cases[] = {
        {4.5, 5},   {4.49, 4},   {0.0, 0}, {0.5, 1},
        {2.999, 3}, {2.4999, 2}, {7.0, 7}, {1e10 + 0.5, 10000000001}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(RoundHalfUp(value), expected) << value;
    }
}

TEST(Text, CountCharAndSurrogates) {
    EXPECT_EQ(CountChar("2019_a_b_c", u'_'), 3);
    EXPECT_EQ(CountChar("", u'_'), 0);
    EXPECT_FALSE(HasSurrogate(QStringLiteral("张三 李四")));
    EXPECT_FALSE(HasSurrogate(""));
    EXPECT_TRUE(HasSurrogate(QStringLiteral("王\U00020000")));
}

TEST(Text, SplitText) {
    struct Case {
        const char* name;
        const char* separators;
        const char* white;
        const char* text;
        QStringList expected;
    } const cases[] = {
        {"Plain", ",", " ", "a,b", {"a", "b"}},
        {"RepeatedSeparatorGivesNoItem", ",", " ", "a,,b,", {"a", "b"}},
        {"LeadingBlanksSkipped", ",", " ", " a, b", {"a", "b"}},
        {"TrailingBlanksKept", ",", " ", "a ,b", {"a ", "b"}},
        {"QuotesProtectSeparators", ",", " ", "'a,b',c", {"'a,b'", "c"}},
        {"DoubleQuotesToo", ";", " ", "\"x;y\";z", {"\"x;y\"", "z"}},
        {"OtherQuoteInsideQuotes", ",", " ", "'a\",b',c", {"'a\",b'", "c"}},
        {"LineBreaksSplit", ",", " ", "a\r\nb\nc", {"a", "b", "c"}},
        {"AnySeparatorOfTheSet", ",;", "", "a;b,c", {"a", "b", "c"}},
        {"Empty", ",", " ", "", {}},
        {"PaperCode", ";", " ", "2019_1_2_3;2;A", {"2019_1_2_3", "2", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList items{"stale"};
        EXPECT_EQ(SplitText(c.separators, c.white, c.text, items), c.expected.size());
        EXPECT_EQ(items, c.expected);
    }
}

TEST(Text, LastPathSegment) {
    const std::pair<const char*, const char*> cases[] = {
        {"score/2019/a.jpg", "a.jpg"}, {"a/b/", "b"}, {"x", "x"}, {"", ""}, {"/ /", ""}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(LastPathSegment(text), expected) << text;
    }
}

TEST(Text, IsOddPageNumber) {
    const QString prefix(26, u'X');
    const std::pair<QString, bool> cases[] = {
        {prefix, false},         {prefix + "0003", true},        {prefix + "0002", false},
        {prefix + "12a", false}, {prefix + "1", true},           {QString(30, u' '), false},
        {QString(), false},      {prefix.left(25) + "1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(IsOddPageNumber(text), expected) << text.toStdString();
    }
}

class JpegSize : public FileTest {
  protected:
    QByteArray encode(const char* ext, std::vector<int> params = {}) const {
        cv::Mat image(45, 123, CV_8UC3, cv::Scalar(20, 200, 90));
        std::vector<uchar> bytes;
        EXPECT_TRUE(cv::imencode(ext, image, bytes, params));
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

TEST_F(JpegSize, WalksMarkersToFrameHeader) {
    const QByteArray baseline = encode(".jpg");
    // An EXIF segment whose data holds FF bytes and a fake frame marker, put
    // right after the start marker, and fill bytes before the next marker.
    QByteArray exifData =
        QByteArray("Exif\0\0", 6) + QByteArray("\xFF\xC0\x00\x11\x08\x00\x01\x00\x01", 9);
    QByteArray exif = QByteArray("\xFF\xE1", 2);
    exif.append(char((exifData.size() + 2) >> 8)).append(char((exifData.size() + 2) & 0xFF));
    exif.append(exifData);
    const QByteArray withExif = baseline.left(2) + exif + "\xFF\xFF" + baseline.mid(2);

    struct Case {
        const char* name;
        QByteArray bytes;
        int width;
        int height;
    } const cases[] = {
        {"Baseline", baseline, 123, 45},
        {"ExifAndFillBytes", withExif, 123, 45},
        {"Progressive", encode(".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), 7, 9},
        {"Png", encode(".png"), 7, 9},
        {"Truncated", baseline.left(30), 7, 9},
        {"Empty", QByteArray(), 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("image", c.bytes);
        std::uint16_t width = 7, height = 9;
        ReadJpegSize(path("image"), width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    std::uint16_t width = 7, height = 9;
    ReadJpegSize(path("missing"), width, height);
    EXPECT_EQ(width, 7);
}

class RotateImage : public FileTest {};

TEST_F(RotateImage, TurnsAnticlockwiseInOwnFormat) {
    cv::Mat image(20, 40, CV_8UC1, cv::Scalar(255));
    image.at<uchar>(0, 0) = 0;  // top-left corner
    ASSERT_TRUE(cv::imwrite(path("page.png").toStdString(), image));
    EXPECT_TRUE(RotateImageFile(path("page.png"), 90));
    const cv::Mat turned = cv::imread(path("page.png").toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(turned.cols, 20);
    ASSERT_EQ(turned.rows, 40);
    EXPECT_EQ(turned.at<uchar>(39, 0), 0) << "the top-left corner goes to the bottom-left";

    ASSERT_TRUE(cv::imwrite(path("page.jpg").toStdString(), cv::Mat(20, 40, CV_8UC3)));
    EXPECT_TRUE(RotateImageFile(path("page.jpg"), -90));
    std::uint16_t width = 0, height = 0;
    ReadJpegSize(path("page.jpg"), width, height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 40);
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary left";

    EXPECT_TRUE(RotateImageFile(path("missing.jpg"), 90));
    EXPECT_FALSE(exists("missing.jpg"));
}

// A file whose header declares more pixels than OpenCV's limit makes
// cv::imread throw: the turn fails and the file stays as it was.
TEST_F(RotateImage, AHugeDeclaredPageFailsWithoutTouchingTheFile) {
    // A PNG of 60000 x 60000 grey pixels: signature, IHDR, a small IDAT, IEND.
    const QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d494844520000ea600000ea600800000000a5b92a9e0000000c4944"
        "4154789c6360a03d00000064000186643c350000000049454e44ae426082");
    QFile file(path("huge.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    EXPECT_FALSE(RotateImageFile(path("huge.png"), 90));
    QFile again(path("huge.png"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), png);
}

}  // namespace
}  // namespace tallisk
