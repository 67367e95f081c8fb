#include "scanner/sane_scanner.h"

#include "foundation/log.h"
#include "sane_test_backend.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <optional>

namespace tallisk {
namespace {

using testing::TBatchRecord;
using testing::WaitForBatch;

const QString kRoot = QStringLiteral("A1B2C3D4E5F620261214093000");
const QString kFeeder = QStringLiteral("Automatic Document Feeder");

std::optional<TScannerOption> OptionNamed(const TScannerControl& scanner, const QString& name) {
    for (const TScannerOption& option : scanner.Options()) {
        if (option.kind != TScannerOption::Group && option.name == name) {
            return option;
        }
    }
    return std::nullopt;
}

class SaneScanner : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        testing::UseSaneTestBackend();
        ASSERT_TRUE(pages_.isValid());
        scanner_ = std::make_unique<TSaneScanner>();
        QString error;
        ASSERT_TRUE(scanner_->Open(QStringLiteral("test:0"), &error)) << error.toStdString();
        // The backend keeps its values while the process lives: start each
        // test from the same ones.
        set("read-return-value", QStringLiteral("Default"));
        set("read-delay", false);
        set("mode", QStringLiteral("Gray"));
        set("depth", 8);
        set("test-picture", QStringLiteral("Grid"));
        set("resolution", 50.0);
        set("source", kFeeder);
    }
    void TearDown() override {
        scanner_.reset();
        InstallFolderTest::TearDown();
    }

    void set(const char* name, const QVariant& value) {
        QString error;
        ASSERT_TRUE(scanner_->SetOption(QString::fromLatin1(name), value, &error))
            << name << ": " << error.toStdString();
    }

    TBatchRecord scan(const std::function<void(int)>& onPage = {}) {
        QString error;
        EXPECT_TRUE(scanner_->ScanBatch(pages_.path(), kRoot, &error)) << error.toStdString();
        EXPECT_TRUE(scanner_->IsScanning());
        TBatchRecord record = WaitForBatch(*scanner_, onPage);
        EXPECT_TRUE(record.finished) << "the batch never ended";
        EXPECT_FALSE(scanner_->IsScanning());
        return record;
    }

    QString pagePath(int number) const {
        return pages_.filePath(kRoot + QString::number(number) + ".jpg");
    }
    // The page files of the folder, nothing else being left there.
    QStringList folderFiles() const {
        return QDir(pages_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir pages_;
    std::unique_ptr<TSaneScanner> scanner_;
};

TEST_F(SaneScanner, ListsTheTestDevicesAndNamesTheOpenOne) {
    const QList<TSaneDevice> devices = TSaneScanner::Devices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_EQ(devices[0].vendor, "Noname");
    EXPECT_EQ(devices[0].model, "frontend-tester");
    EXPECT_EQ(devices[0].type, "virtual device");

    EXPECT_TRUE(scanner_->DriverLoaded());
    EXPECT_EQ(scanner_->ScannerName(), "Noname frontend-tester");
    EXPECT_EQ(scanner_->SettingsFileName(), "Noname_frontend-tester.ini");

    TSaneScanner missing;
    QString error;
    EXPECT_FALSE(missing.Open(QStringLiteral("test:9"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(missing.DriverLoaded());
    EXPECT_TRUE(missing.ScannerName().isEmpty());
}

TEST_F(SaneScanner, OptionsComeInTheDevicesGroupsWithConstraintsAndUnits) {
    const QList<TScannerOption> options = scanner_->Options();
    QString group;
    QStringList order;
    for (const TScannerOption& option : options) {
        if (option.kind == TScannerOption::Group) {
            group = option.title;
            order.append("[" + group + "]");
            continue;
        }
        EXPECT_EQ(option.group, group) << option.name.toStdString();
        order.append(option.name);
    }
    // Each option after its group's entry, in the device's order.
    const qsizetype scanMode = order.indexOf("[Scan Mode]");
    const qsizetype geometry = order.indexOf("[Geometry]");
    ASSERT_GE(scanMode, 0);
    ASSERT_GT(geometry, scanMode);
    for (const char* name : {"mode", "depth", "resolution", "source"}) {
        const qsizetype at = order.indexOf(QString::fromLatin1(name));
        EXPECT_GT(at, scanMode) << name;
        EXPECT_LT(at, geometry) << name;
    }
    EXPECT_GT(order.indexOf("tl-x"), geometry);

    const auto resolution = OptionNamed(*scanner_, "resolution");
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->kind, TScannerOption::Fixed);
    EXPECT_EQ(resolution->unit, "dpi");
    EXPECT_TRUE(resolution->hasRange);
    EXPECT_DOUBLE_EQ(resolution->minimum, 1);
    EXPECT_DOUBLE_EQ(resolution->maximum, 1200);
    EXPECT_DOUBLE_EQ(resolution->step, 1);
    EXPECT_DOUBLE_EQ(resolution->value.toDouble(), 50);
    EXPECT_FALSE(resolution->title.isEmpty());
    EXPECT_FALSE(resolution->description.isEmpty());

    const auto depth = OptionNamed(*scanner_, "depth");
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->kind, TScannerOption::Int);
    EXPECT_EQ(depth->values, (QList<double>{1, 8, 16}));
    EXPECT_EQ(depth->value.toInt(), 8);

    const auto mode = OptionNamed(*scanner_, "mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->kind, TScannerOption::String);
    EXPECT_EQ(mode->choices, (QStringList{"Gray", "Color"}));

    const auto source = OptionNamed(*scanner_, "source");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->choices.contains(kFeeder));
    EXPECT_EQ(source->value.toString(), kFeeder);

    const auto tlx = OptionNamed(*scanner_, "tl-x");
    ASSERT_TRUE(tlx);
    EXPECT_EQ(tlx->unit, "mm");

    // Three-pass only means something in colour.
    const auto threePass = OptionNamed(*scanner_, "three-pass");
    ASSERT_TRUE(threePass);
    EXPECT_EQ(threePass->kind, TScannerOption::Bool);
    EXPECT_FALSE(threePass->active);
    set("mode", QStringLiteral("Color"));
    EXPECT_TRUE(OptionNamed(*scanner_, "three-pass")->active);
}

TEST_F(SaneScanner, RefusedValuesAreExplained) {
    QString error;
    EXPECT_FALSE(scanner_->SetOption("mode", QStringLiteral("Ink"), &error));
    EXPECT_TRUE(error.contains("Ink")) << error.toStdString();
    EXPECT_EQ(OptionNamed(*scanner_, "mode")->value.toString(), "Gray");

    error.clear();
    EXPECT_FALSE(scanner_->SetOption("mode", QStringLiteral("Infrared"), &error)) << "too long";
    EXPECT_TRUE(error.contains("Infrared")) << error.toStdString();
    EXPECT_EQ(OptionNamed(*scanner_, "mode")->value.toString(), "Gray");

    error.clear();
    EXPECT_FALSE(scanner_->SetOption("no-such-option", 1, &error));
    EXPECT_TRUE(error.contains("no-such-option")) << error.toStdString();

    error.clear();
    EXPECT_FALSE(scanner_->SetOption("three-pass", true, &error)) << "inactive in grey";
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SaneScanner, CorrectionTakesTheFeederColourAnd200Dpi) {
    set("source", QStringLiteral("Flatbed"));
    scanner_->CorrectSettings();
    EXPECT_EQ(OptionNamed(*scanner_, "source")->value.toString(), kFeeder);
    EXPECT_EQ(OptionNamed(*scanner_, "mode")->value.toString(), "Color");
    EXPECT_DOUBLE_EQ(OptionNamed(*scanner_, "resolution")->value.toDouble(), 200);
}

// The test device has no dropout colour: a red print is scanned in colour
// for the recognisers to drop.
TEST_F(SaneScanner, ARedPrintWithoutDropoutScansInColour) {
    EXPECT_FALSE(scanner_->HasDropout());
    QString error;
    EXPECT_FALSE(scanner_->SetDropout("Red", &error));
    EXPECT_FALSE(error.isEmpty());
    scanner_->CorrectSettings(TPrintColour::Red);
    EXPECT_EQ(OptionNamed(*scanner_, "mode")->value.toString(), "Color");
    EXPECT_DOUBLE_EQ(OptionNamed(*scanner_, "resolution")->value.toDouble(), 200);
}

TEST_F(SaneScanner, FeederBatchWritesEveryPageInOrderUntilTheFeederIsEmpty) {
    scanner_->CorrectSettings();
    const TBatchRecord record = scan();
    EXPECT_FALSE(record.cancelled);
    EXPECT_EQ(record.problem, "");
    // The test backend's feeder holds ten pages.
    ASSERT_EQ(record.pages.size(), 10);
    QStringList expected;
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(record.pages[n - 1].first, n);
        EXPECT_EQ(record.pages[n - 1].second, pagePath(n));
        const cv::Mat page = cv::imread(pagePath(n).toStdString(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(page.empty()) << "page " << n << " does not decode";
        // 80 x 100 mm at 200 dpi, in colour.
        EXPECT_EQ(page.cols, 629);
        EXPECT_EQ(page.rows, 787);
        EXPECT_EQ(page.channels(), 3);
        expected.append(kRoot + QString::number(n) + ".jpg");
    }
    expected.sort();
    EXPECT_EQ(folderFiles(), expected) << "no temporary file may stay behind";

    // The JFIF header records the resolution (unit 1: dots per inch).
    QFile first(pagePath(1));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray head = first.read(18);
    EXPECT_EQ(head.mid(6, 4), "JFIF");
    EXPECT_EQ(head.mid(13, 5), QByteArray("\x01\x00\xC8\x00\xC8", 5));

    // The feeder is filled again for the next batch.
    EXPECT_EQ(scan().pages.size(), 10);
}

TEST_F(SaneScanner, FlatbedGivesOnePage) {
    set("source", QStringLiteral("Flatbed"));
    const TBatchRecord record = scan();
    EXPECT_FALSE(record.cancelled);
    EXPECT_EQ(record.problem, "");
    ASSERT_EQ(record.pages.size(), 1);
    EXPECT_EQ(record.pages[0].second, pagePath(1));
}

// Every kind of frame gives the same picture as the plain 8-bit one of its
// colour: 16-bit samples are scaled, packed bits unpacked (1 is black), and
// the three frames of a three-pass device merged in the right order.
struct FrameCase {
    const char* name;
    const char* mode;
    int depth;
    bool threePass;
    const char* order;
};

class SaneFrames : public SaneScanner, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SaneFrames, DecodeToTheSamePage) {
    const FrameCase& c = GetParam();
    set("source", QStringLiteral("Flatbed"));
    const bool colour = c.mode == std::string("Color");
    // The backend's 16-bit colour pattern is another picture than its 8-bit
    // one; its grid is the same in every depth.
    set("test-picture", QString::fromLatin1(colour && c.depth == 8 ? "Color pattern" : "Grid"));
    set("mode", QString::fromLatin1(c.mode));
    set("depth", 8);
    if (colour) {
        set("three-pass", false);
    }
    TBatchRecord reference = scan();
    ASSERT_EQ(reference.pages.size(), 1);
    ASSERT_TRUE(QFile::rename(pagePath(1), pages_.filePath("reference.jpg")));

    set("depth", c.depth);
    if (c.threePass) {
        set("three-pass", true);
        set("three-pass-order", QString::fromLatin1(c.order));
    }
    const TBatchRecord record = scan();
    ASSERT_EQ(record.pages.size(), 1) << record.problem.toStdString();

    const cv::Mat expected =
        cv::imread(pages_.filePath("reference.jpg").toStdString(), cv::IMREAD_UNCHANGED);
    const cv::Mat page = cv::imread(pagePath(1).toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(page.empty());
    ASSERT_EQ(page.size(), expected.size());
    ASSERT_EQ(page.type(), expected.type());
    EXPECT_EQ(cv::norm(page, expected, cv::NORM_INF), 0);
    // Not a blank page: the picture has both dark and light parts.
    double low = 0, high = 0;
    cv::minMaxLoc(page.reshape(1), &low, &high);
    EXPECT_LT(low, 64);
    EXPECT_GT(high, 192);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaneFrames,
                         ::testing::Values(FrameCase{"grey16", "Gray", 16, false, ""},
                                           FrameCase{"grey1", "Gray", 1, false, ""},
                                           FrameCase{"rgb16", "Color", 16, false, ""},
                                           FrameCase{"threePassRgb", "Color", 8, true, "RGB"},
                                           FrameCase{"threePassBgr", "Color", 8, true, "BGR"}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the device answers ends the batch with the operator's words.
struct ProblemCase {
    const char* status;
    const char* problem;
};

class SaneProblems : public SaneScanner, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(SaneProblems, EndTheBatchWithAReason) {
    set("read-return-value", QString::fromLatin1(GetParam().status));
    const TBatchRecord record = scan();
    EXPECT_FALSE(record.cancelled);
    EXPECT_TRUE(record.problem.startsWith(QString::fromUtf8(GetParam().problem)))
        << record.problem.toStdString();
    EXPECT_TRUE(record.pages.isEmpty());
    EXPECT_TRUE(folderFiles().isEmpty());

    // The device is usable again afterwards (the test feeder has lost the
    // page the device failed on).
    set("read-return-value", QStringLiteral("Default"));
    const TBatchRecord next = scan();
    EXPECT_EQ(next.problem, "");
    EXPECT_FALSE(next.pages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, SaneProblems,
                         ::testing::Values(ProblemCase{"SANE_STATUS_JAMMED", "扫描仪卡纸"},
                                           ProblemCase{"SANE_STATUS_COVER_OPEN", "扫描仪盖板打开"},
                                           ProblemCase{"SANE_STATUS_IO_ERROR", "扫描仪连接中断："},
                                           ProblemCase{"SANE_STATUS_NO_DOCS", "进纸器中没有纸张"}),
                         [](const auto& test) {
                             return std::string(test.param.status).substr(12);
                         });

TEST_F(SaneScanner, CancelInTheMiddleEndsCancelledWithFewerPages) {
    // Slow reads, so that the cancel meets a page being read.
    set("read-delay", true);
    set("read-delay-duration", 20000);
    set("read-limit", true);
    set("read-limit-size", 1024);
    const TBatchRecord record = scan([this](int pageNumber) {
        if (pageNumber == 2) {
            scanner_->Cancel();
        }
    });
    EXPECT_TRUE(record.cancelled);
    EXPECT_EQ(record.problem, "");
    ASSERT_GE(record.pages.size(), 2);
    EXPECT_LT(record.pages.size(), 10);
    QStringList written;
    for (int n = 1; n <= record.pages.size(); ++n) {
        EXPECT_EQ(record.pages[n - 1].first, n);
        EXPECT_FALSE(cv::imread(pagePath(n).toStdString()).empty());
        written.append(kRoot + QString::number(n) + ".jpg");
    }
    written.sort();
    EXPECT_EQ(folderFiles(), written) << "the page in work is dropped whole";

    // The next batch scans what the feeder still holds.
    set("read-delay", false);
    set("read-limit", false);
    const TBatchRecord next = scan();
    EXPECT_FALSE(next.cancelled);
    EXPECT_EQ(next.problem, "");
    EXPECT_FALSE(next.pages.isEmpty());
    EXPECT_EQ(next.pages.front().first, 1) << "every batch counts from 1";
}

TEST_F(SaneScanner, SettingsWaitWhileABatchRuns) {
    set("read-delay", true);
    set("read-delay-duration", 20000);
    QString error;
    ASSERT_TRUE(scanner_->ScanBatch(pages_.path(), kRoot, &error));
    EXPECT_FALSE(scanner_->ScanBatch(pages_.path(), kRoot, &error));
    EXPECT_FALSE(scanner_->SetOption("mode", QStringLiteral("Color"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The options as the batch started.
    EXPECT_EQ(OptionNamed(*scanner_, "source")->value.toString(), kFeeder);
    const TBatchRecord record = WaitForBatch(*scanner_, [this](int) { scanner_->Cancel(); });
    EXPECT_TRUE(record.cancelled);
}

TEST_F(SaneScanner, DeletingTheScannerMidBatchStopsTheWorker) {
    set("read-delay", true);
    set("read-delay-duration", 20000);
    QString error;
    ASSERT_TRUE(scanner_->ScanBatch(pages_.path(), kRoot, &error));
    bool finished = false;
    QObject::connect(scanner_.get(), &TScannerControl::BatchFinished, [&] { finished = true; });
    QSignalSpy pages(scanner_.get(), &TScannerControl::PageScanned);
    ASSERT_TRUE(pages.wait(60000));
    scanner_.reset();  // in the middle of the batch
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);

    // The device was closed cleanly: it opens and scans again.
    scanner_ = std::make_unique<TSaneScanner>();
    ASSERT_TRUE(scanner_->Open(QStringLiteral("test:0"), &error)) << error.toStdString();
    set("read-delay", false);
    const TBatchRecord next = scan();
    EXPECT_EQ(next.problem, "");
    EXPECT_FALSE(next.pages.isEmpty());
}

TEST_F(SaneScanner, SettingsFileRoundTripsToTheOtherDevice) {
    set("mode", QStringLiteral("Color"));
    set("three-pass", true);  // active only in colour
    set("resolution", 150.0);
    set("test-picture", QStringLiteral("Color pattern"));
    const QString file = home() + u'/' + scanner_->SettingsFileName();
    ASSERT_TRUE(scanner_->SaveSettings(file));

    TSaneScanner other;
    QString error;
    ASSERT_TRUE(other.Open(QStringLiteral("test:1"), &error)) << error.toStdString();
    ASSERT_TRUE(other.SetOption("mode", QStringLiteral("Gray"), &error));
    ASSERT_TRUE(other.SetOption("source", QStringLiteral("Flatbed"), &error));
    EXPECT_TRUE(other.LoadSettings(file));
    for (const char* name : {"mode", "three-pass", "resolution", "test-picture", "source"}) {
        EXPECT_EQ(OptionNamed(other, name)->value, OptionNamed(*scanner_, name)->value) << name;
    }

    // A value the device refuses fails the load; the others still apply.
    QSettings edit(file, QSettings::IniFormat);
    edit.setValue("Options/mode", "Infrared");
    edit.setValue("Options/resolution", "300");
    edit.sync();
    EXPECT_FALSE(other.LoadSettings(file));
    EXPECT_DOUBLE_EQ(OptionNamed(other, "resolution")->value.toDouble(), 300);
    EXPECT_FALSE(PendingLogLines().filter("Infrared").isEmpty());

    EXPECT_FALSE(other.LoadSettings(home() + "/missing.ini"));
}

}  // namespace
}  // namespace tallisk
