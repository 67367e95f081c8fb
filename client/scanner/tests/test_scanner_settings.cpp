#include "scanner/scanner_file_names.h"
#include "scanner/settings_correction.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

struct FileNameCase {
    const char* vendor;
    const char* model;
    const char* file;
};

class SettingsFileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(SettingsFileNames, KeepLettersDigitsDashAndUnderscoreOnly) {
    const FileNameCase& c = GetParam();
    const QString file =
        ScannerSettingsFileName(QString::fromUtf8(c.vendor), QString::fromUtf8(c.model));
    EXPECT_EQ(file, QString::fromUtf8(c.file));
    for (QChar separator : {u'/', u'\\', u':'}) {
        EXPECT_FALSE(file.contains(separator)) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SettingsFileNames,
    ::testing::Values(FileNameCase{"Noname", "frontend-tester", "Noname_frontend-tester.ini"},
                      FileNameCase{"FUJITSU", "fi-7160", "FUJITSU_fi-7160.ini"},
                      FileNameCase{"Canon", "DR-C225 II", "Canon_DR-C225_II.ini"},
                      FileNameCase{"HP", "ScanJet Pro 3000 s3 / 3500",
                                   "HP_ScanJet_Pro_3000_s3___3500.ini"},
                      // No vendor: the SANE device name stands in, colons and all.
                      FileNameCase{"net:10.0.0.2:epson2:libusb:001:004", "",
                                   "net_10_0_0_2_epson2_libusb_001_004.ini"},
                      FileNameCase{"../..", "x\\y", "______x_y.ini"},
                      FileNameCase{"方正", "Z-3000", "方正_Z-3000.ini"},
                      FileNameCase{"Kodak ", " i2600", "Kodak_i2600.ini"}));

struct ChoiceCase {
    QStringList offered;
    QString chosen;
};

TEST(SettingsCorrection, FeederSourcePrefersBothSidesFromTheFeeder) {
    const QList<ChoiceCase> cases = {
        {{"Flatbed", "ADF Front", "ADF Back", "ADF Duplex"}, "ADF Duplex"},
        {{"Flatbed", "Automatic Document Feeder"}, "Automatic Document Feeder"},
        {{"Flatbed", "ADF", "Duplex"}, "Duplex"},
        {{"Flatbed", "Duplex", "ADF Duplex"}, "ADF Duplex"},
        {{"Flatbed", "Automatic Document Feeder(left aligned)",
          "Automatic Document Feeder(centrally aligned,duplex)"},
         "Automatic Document Feeder(centrally aligned,duplex)"},
        {{"Flatbed", "Transparency Unit"}, ""},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(FeederSource(c.offered), c.chosen) << c.offered.join('|').toStdString();
        if (!c.chosen.isEmpty()) {
            EXPECT_TRUE(IsFeederSource(c.chosen));
        }
    }
    EXPECT_FALSE(IsFeederSource("Flatbed"));
    EXPECT_FALSE(IsFeederSource("Transparency Unit"));
}

TEST(SettingsCorrection, ModePrefersColourThenGrey) {
    const QList<ChoiceCase> cases = {
        {{"Lineart", "Gray", "Color"}, "Color"},
        {{"Lineart", "Gray"}, "Gray"},
        {{"Binary", "True Gray", "24bit Color[Fast]", "Color"}, "Color"},
        {{"Binary", "True Gray", "24bit Color"}, "24bit Color"},
        {{"lineart", "gray", "color"}, "color"},
        {{"Lineart", "Halftone"}, ""},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(ColourMode(c.offered), c.chosen) << c.offered.join('|').toStdString();
    }
}

TEST(SettingsCorrection, ResolutionNearestTheDeviceAllows) {
    TScannerOption list;
    list.kind = TScannerOption::Int;
    list.values = {75, 150, 300, 600};
    EXPECT_EQ(ResolutionNear(list, 200), 150);

    TScannerOption range;
    range.kind = TScannerOption::Fixed;
    range.hasRange = true;
    range.minimum = 100;
    range.maximum = 600;
    range.step = 50;
    EXPECT_EQ(ResolutionNear(range, 200), 200);
    range.minimum = 300;
    range.maximum = 1200;
    range.step = 0;
    EXPECT_EQ(ResolutionNear(range, 200), 300);
    range.minimum = 0;
    range.maximum = 1000;
    range.step = 3;
    EXPECT_EQ(ResolutionNear(range, 200), 201);

    TScannerOption text;
    text.kind = TScannerOption::String;
    EXPECT_FALSE(ResolutionNear(text, 200));
}

}  // namespace
}  // namespace tallisk
