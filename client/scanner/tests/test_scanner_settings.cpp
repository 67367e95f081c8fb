#include "scanner/dropout_colour.h"
#include "scanner/paper_print_colour.h"
#include "scanner/scanner_file_names.h"
#include "scanner/settings_correction.h"

#include "fake_scanner.h"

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

// The option forms of the backends: a name, caption or description that
// speaks of dropout, and values that name colours.
TEST(DropoutOption, RecognisedByItsNameFormsAndColourValues) {
    struct TCase {
        const char* name;
        const char* title;
        const char* description;
        QStringList choices;
        bool dropout;
    };
    const QList<TCase> cases = {
        {"dropoutcolor", "Dropout color", "", {"Default", "Red", "Green", "Blue"}, true},
        {"dropout", "Dropout", "Selects the dropout.", {"None", "Red", "Green", "Blue"}, true},
        {"dropout-front", "Dropout color front", "", {"None", "Red", "Enhance Red"}, true},
        {"color-dropout", "", "", {"none", "red", "green", "blue"}, true},
        {"dropout-color", "", "", {"NONE", "RED"}, true},
        {"dropout_colour", "", "", {"Off", "Drop Red", "Drop Green"}, true},
        {"Dropout Colour", "", "", {"White", "Blue"}, true},
        {"lamp",
         "Lamp color",
         "Sets the lamp color (color dropout)",
         {"normal", "red", "green"},
         true},
        {"color-filter", "Color dropout", "", {"Red", "Green", "Blue"}, true},
        // The word alone is not enough: the values must name a colour.
        {"dropout", "Dropout", "", {"None", "White"}, false},
        {"dropout", "Dropout", "", {"None", "Enhance Red", "Enhance Blue"}, false},
        {"dropout", "Dropout", "", {}, false},
        // Colour values alone are not enough either.
        {"color-filter", "Color filter", "Selects the channel.", {"Red", "Green", "Blue"}, false},
        {"bgcolor", "Background color", "", {"Default", "White", "Black"}, false},
        {"mode", "Scan mode", "", {"Lineart", "Gray", "Color"}, false},
    };
    for (const TCase& c : cases) {
        TScannerOption option =
            testing::ChoiceOption(c.name, c.title, c.choices, c.choices.value(0));
        option.description = QString::fromLatin1(c.description);
        EXPECT_EQ(IsDropoutOption(option), c.dropout) << c.name << " " << c.title;
    }
    // A switch named dropout has no colour to choose.
    TScannerOption flag = testing::ChoiceOption("dropout", "Dropout", {}, QString());
    flag.kind = TScannerOption::Bool;
    EXPECT_FALSE(IsDropoutOption(flag));
}

TEST(DropoutOption, TheValueThatDropsThePrint) {
    struct TCase {
        QStringList choices;
        TPrintColour print;
        QString value;
    };
    const QList<TCase> cases = {
        {{"None", "Red", "Green", "Blue"}, TPrintColour::Red, "Red"},
        {{"None", "Red", "Green", "Blue"}, TPrintColour::BlueGreen, "Green"},
        {{"None", "Red", "Blue"}, TPrintColour::BlueGreen, "Blue"},
        {{"Enhance Red", "Red"}, TPrintColour::Red, "Red"},
        {{"normal", "red", "green"}, TPrintColour::Red, "red"},
        {{"None", "Red+Green", "Green"}, TPrintColour::Red, ""},
        {{"None", "Green", "Blue"}, TPrintColour::Red, ""},
        {{"None", "Red"}, TPrintColour::BlueGreen, ""},
        {{"None", "Red", "Green"}, TPrintColour::Black, ""},
        {{"None", "Red", "Green"}, TPrintColour::Unknown, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DropoutValueFor(c.choices, c.print), c.value)
            << c.choices.join('|').toStdString() << " " << int(c.print);
    }
}

TEST(PaperPrintColour, ReadFromTheTemplatesTopLevelKey) {
    const std::pair<const char*, TPrintColour> cases[] = {
        {R"({"print_Color":"red","pages":[]})", TPrintColour::Red},
        {R"({"pages":[],"print_Color":"blue-green"})", TPrintColour::BlueGreen},
        {R"({"print_Color":"black"})", TPrintColour::Black},
        {R"({"print_Color":" Red "})", TPrintColour::Red},
        {R"({"pages":[]})", TPrintColour::Unknown},
        {R"({"print_Color":"purple"})", TPrintColour::Unknown},
        {R"({"print_Color":1})", TPrintColour::Unknown},
        {R"({"print_color":"red"})", TPrintColour::Unknown},
        // Only the document's own key counts, not one of a region.
        {R"({"regions":[{"print_Color":"red"}]})", TPrintColour::Unknown},
        {R"([{"print_Color":"red"}])", TPrintColour::Unknown},
        {R"({"print_Color":"red")", TPrintColour::Unknown},
        {"", TPrintColour::Unknown},
    };
    for (const auto& [text, colour] : cases) {
        EXPECT_EQ(PrintColourOfTemplate(QString::fromUtf8(text)), colour) << text;
    }
}

// The correction's choices over the print colour, the device's dropout and
// the modes it offers, on a device held in memory.
struct CorrectionCase {
    const char* name;
    TPrintColour print;
    QStringList dropout;  // the dropout option's values; empty: none
    QStringList modes;
    QString mode;          // the mode afterwards
    QString dropoutValue;  // the dropout afterwards
};

class PrintCorrection : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(PrintCorrection, ChoosesTheModeAndTheDropout) {
    const CorrectionCase& c = GetParam();
    QList<TScannerOption> options = {
        testing::ChoiceOption("source", "Source", {"Flatbed", "ADF Duplex"}, "Flatbed"),
        testing::ChoiceOption("mode", "Mode", c.modes, c.modes.front()),
    };
    if (!c.dropout.isEmpty()) {
        options.append(
            testing::ChoiceOption("dropoutcolor", "Dropout color", c.dropout, c.dropout.front()));
    }
    testing::TFakeScanner scanner(options);
    scanner.CorrectSettings(c.print);
    EXPECT_EQ(scanner.Value("source").toString(), "ADF Duplex");
    EXPECT_EQ(scanner.Value("mode").toString(), c.mode);
    EXPECT_EQ(scanner.HasDropout(), !c.dropout.isEmpty());
    EXPECT_EQ(scanner.Dropout(), c.dropoutValue);
}

const QStringList kThreeModes = {"Lineart", "Gray", "Color"};
const QStringList kGreyModes = {"Lineart", "Gray"};
const QStringList kDropout = {"None", "Red", "Green", "Blue"};

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintCorrection,
    ::testing::Values(
        // Black and unknown prints: the correction as it always was.
        CorrectionCase{"unknownWithDropout", TPrintColour::Unknown, kDropout, kThreeModes, "Color",
                       "None"},
        CorrectionCase{"blackWithDropout", TPrintColour::Black, kDropout, kThreeModes, "Color",
                       "None"},
        CorrectionCase{"blackGreyOnly", TPrintColour::Black, {}, kGreyModes, "Gray", ""},
        // A coloured print with the device's dropout: that colour dropped, the
        // mode chosen as always.
        CorrectionCase{"redWithDropout", TPrintColour::Red, kDropout, kThreeModes, "Color", "Red"},
        CorrectionCase{"blueGreenWithDropout", TPrintColour::BlueGreen, kDropout, kThreeModes,
                       "Color", "Green"},
        CorrectionCase{"blueGreenDropsBlue", TPrintColour::BlueGreen,
                       QStringList{"Default", "Red", "Blue"}, kThreeModes, "Color", "Blue"},
        CorrectionCase{"redWithDropoutGreyOnly", TPrintColour::Red, kDropout, kGreyModes, "Gray",
                       "Red"},
        CorrectionCase{"redNotEnhanced", TPrintColour::Red,
                       QStringList{"None", "Enhance Red", "Red"}, kThreeModes, "Color", "Red"},
        // A coloured print the device cannot drop: colour, and the recognisers
        // drop it.
        CorrectionCase{"redWithoutDropout", TPrintColour::Red, {}, kThreeModes, "Color", ""},
        CorrectionCase{"redDropoutWithoutRed", TPrintColour::Red,
                       QStringList{"None", "Green", "Blue"}, kThreeModes, "Color", "None"},
        CorrectionCase{"blueGreenWithoutDropout",
                       TPrintColour::BlueGreen,
                       {},
                       QStringList{"Gray", "24bit Color"},
                       "24bit Color",
                       ""},
        // Nothing better than grey is offered.
        CorrectionCase{"redWithoutDropoutGreyOnly", TPrintColour::Red, {}, kGreyModes, "Gray", ""}),
    [](const auto& test) { return std::string(test.param.name); });

// A device that drops a colour only in grey, one option per side: the mode
// is set first, so the dropout is set only where the chosen mode allows it,
// and then on both sides.
TEST(PrintCorrectionOrder, TheDropoutFollowsTheModeAndCoversBothSides) {
    const QStringList values = {"None", "Red", "Green", "Blue", "Enhance Red"};
    testing::TFakeScanner colour({
        testing::ChoiceOption("mode", "Mode", {"Gray", "Color"}, "Gray"),
        testing::ChoiceOption("dropout-front", "Dropout color front", values, "None"),
        testing::ChoiceOption("dropout-back", "Dropout color back", values, "None"),
    });
    colour.activeInModes = {{"dropout-front", {"Gray"}}, {"dropout-back", {"Gray"}}};
    colour.CorrectSettings(TPrintColour::Red);
    EXPECT_EQ(colour.calls, QStringList{"mode=Color"});
    EXPECT_TRUE(colour.HasDropout()) << "an inactive option is still the device's";

    testing::TFakeScanner grey({
        testing::ChoiceOption("mode", "Mode", {"Lineart", "Gray"}, "Lineart"),
        testing::ChoiceOption("dropout-front", "Dropout color front", values, "None"),
        testing::ChoiceOption("dropout-back", "Dropout color back", values, "None"),
    });
    grey.activeInModes = {{"dropout-front", {"Gray"}}, {"dropout-back", {"Gray"}}};
    grey.CorrectSettings(TPrintColour::Red);
    EXPECT_EQ(grey.calls, (QStringList{"mode=Gray", "dropout-front=Red", "dropout-back=Red"}));
}

TEST(ScannerDropout, SetsEverySideThatOffersTheValue) {
    testing::TFakeScanner scanner({
        testing::ChoiceOption("mode", "Mode", {"Gray", "Color"}, "Gray"),
        testing::ChoiceOption("dropout-front", "Dropout color front", {"None", "Red"}, "None"),
        testing::ChoiceOption("dropout-back", "Dropout color back", {"None", "Red"}, "None"),
    });
    EXPECT_EQ(scanner.DropoutChoices(), (QStringList{"None", "Red"}));
    QString error;
    ASSERT_TRUE(scanner.SetDropout("Red", &error)) << error.toStdString();
    EXPECT_EQ(scanner.Value("dropout-front").toString(), "Red");
    EXPECT_EQ(scanner.Value("dropout-back").toString(), "Red");
    EXPECT_EQ(scanner.Dropout(), "Red");

    EXPECT_FALSE(scanner.SetDropout("Green", &error));
    EXPECT_FALSE(error.isEmpty());
    scanner.activeInModes = {{"dropout-front", {"Gray"}}, {"dropout-back", {"Gray"}}};
    ASSERT_TRUE(scanner.SetOption("mode", QStringLiteral("Color"), &error));
    error.clear();
    EXPECT_FALSE(scanner.SetDropout("None", &error)) << "inactive in colour";
    EXPECT_FALSE(error.isEmpty());

    testing::TFakeScanner none({testing::ChoiceOption("mode", "Mode", {"Gray", "Color"}, "Gray")});
    EXPECT_FALSE(none.HasDropout());
    EXPECT_TRUE(none.DropoutChoices().isEmpty());
    EXPECT_FALSE(none.SetDropout("Red", &error));
}

}  // namespace
}  // namespace tallisk
