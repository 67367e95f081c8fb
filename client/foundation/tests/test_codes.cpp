#include "foundation/codes.h"
#include "pipeline/paper_code.h"

#include "code_drawing.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace tallisk {
namespace {

// Writes sheet pages with printed codes into a scratch folder.
class SheetCodes : public ::testing::Test {
  protected:
    struct Code {
        std::string text;
        bool qr = true;
        cv::Point at{200, 200};
    };

    // A white A4-like page at a low resolution with the codes drawn on it,
    // turned as a whole by `turn` (-1: not turned), written as JPEG.
    QString page(const char* name, const std::vector<Code>& codes, int turn = -1) const {
        cv::Mat sheet(1100, 800, CV_8UC1, cv::Scalar(255));
        for (const Code& code : codes) {
            sheetgen::placeCode(sheet,
                                code.qr ? sheetgen::drawQrCode(code.text, 5)
                                        : sheetgen::drawCode128(code.text, 90, 3),
                                code.at);
        }
        if (turn >= 0) {
            cv::rotate(sheet, sheet, turn);
        }
        const QString path = dir_.path() + '/' + name + ".jpg";
        EXPECT_TRUE(cv::imwrite(path.toStdString(), sheet));
        return path;
    }
    QString blank(const char* name) const { return page(name, {}); }

    QTemporaryDir dir_;
};

TEST_F(SheetCodes, PaperCodeFormOnlyOnBack) {
    const QString front = blank("front");
    const QString back = page("back", {{"2019_12_34_56"}});
    EXPECT_EQ(ReadPaperCode(front, back, false), "2019_12_34_56;1;B");
    EXPECT_EQ(ReadPaperCode(front, back, true), "2019_12_34_56");
}

TEST_F(SheetCodes, ReadingDirectionFollowsTheCodesTurn) {
    struct Case {
        const char* name;
        int turn;
        const char* expected;
    } const cases[] = {
        {"Upright", -1, "2020_7_8_9;1;A"},
        {"TopToBottom", cv::ROTATE_90_CLOCKWISE, "2020_7_8_9;2;A"},
        {"RightToLeft", cv::ROTATE_180, "2020_7_8_9;4;A"},
        {"BottomToTop", cv::ROTATE_90_COUNTERCLOCKWISE, "2020_7_8_9;8;A"},
    };
    const QString back = blank("back");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString front = page(c.name, {{"2020_7_8_9"}}, c.turn);
        EXPECT_EQ(ReadPaperCode(front, back, false), c.expected);
    }
}

TEST_F(SheetCodes, OnlyCodesOfPaperCodeFormCount) {
    struct Case {
        const char* name;
        std::vector<Code> front;
        std::vector<Code> back;
        const char* expected;
    } const cases[] = {
        {"TwoUnderscoresIgnored",
         {{"2019_12_34"}},
         {{"20 any-thing_1_2_3"}},
         "20 any-thing_1_2_3;1;B"},
        {"OtherQrBeforeFormSkipped",
         {{"ABCDEFGH_1_2_3", true, {60, 60}}, {"2021_1_2_3", true, {450, 650}}},
         {},
         "2021_1_2_3;1;A"},
        {"BarcodeOfFormIsNoQr", {{"2019_1_2_3", false}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString front = page("front", c.front);
        const QString back = page("back", c.back);
        // Kind 2 alone, so the engine's fallback does not blur the rule.
        const QString onFront = ReadBarcodeText(front, BarcodePaperCode);
        const QString onBack = ReadBarcodeText(back, BarcodePaperCode);
        const QString result = !onFront.isEmpty()  ? onFront + ";A"
                               : !onBack.isEmpty() ? onBack + ";B"
                                                   : QString();
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(SheetCodes, EngineAnswersWhenNoPaperCodeIsFound) {
    const QString front = page("front", {{"NOT-A-PAPER-CODE-123"}});
    const QString back = blank("back");
    EXPECT_EQ(ReadPaperCode(front, back, false), "NOT-A-PAPER-CODE-123")
        << "the engine's text comes back unchanged, without direction or side";
    EXPECT_EQ(ReadPaperCode(blank("f2"), blank("b2"), false), "");
    EXPECT_EQ(ReadPaperCode(dir_.path() + "/missing.jpg", back, true), "");
}

TEST_F(SheetCodes, AdmissionNumberIsFirstLinearCode) {
    struct Case {
        const char* name;
        std::vector<Code> codes;
        int turn;
        const char* expected;
    } const cases[] = {
        {"BesidePaperCode",
         {{"20190001", false}, {"2019_1_2_3", true, {300, 600}}},
         -1,
         "20190001"},
        {"TurnedPage", {{"20190002", false}}, cv::ROTATE_90_CLOCKWISE, "20190002"},
        {"TwoBarcodesGiveOne",
         {{"20190003", false, {100, 100}}, {"20190003", false, {100, 700}}},
         -1,
         "20190003"},
        {"QrIsOffForKind1", {{"20190004"}}, -1, ""},
        {"TooShort", {{"123", false}}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadBarcodeText(page(c.name, c.codes, c.turn), BarcodeAdmissionNumber),
                  c.expected);
    }
    EXPECT_EQ(ReadBarcodeText(dir_.path() + "/missing.jpg", BarcodeAdmissionNumber), "");
}

}  // namespace
}  // namespace tallisk
