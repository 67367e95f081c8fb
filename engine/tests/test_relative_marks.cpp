// Marks on sheets printed in a dropout colour: small pages with printed
// options ("[A]" brackets or outlined bubbles) in black, red or blue-green
// ink, pencil laid over as neutral grey multiplied into the page, scanned in
// colour or converted to grey. Black print must keep the brightness rules;
// a coloured print is read against the sheet's own blank options.
#include "absent_mark.h"
#include "mark_reading.h"
#include "recognize_pipeline.h"
#include "relative_marks.h"
#include "side_page.h"

#include <imaging/image_io.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

enum class Ink { Black, Red, BlueGreen };
enum class Style { Bracket, Bubble };
enum class Scan { Colour, Grey };
// What the student did to the chosen option of each marked item.
enum class Kind { Clear, Band, Partial, Light, Erased, Blank };

const char* nameOf(Ink ink) {
    return ink == Ink::Black ? "black" : ink == Ink::Red ? "red" : "blue-green";
}
const char* nameOf(Style style) {
    return style == Style::Bracket ? "bracket" : "bubble";
}
const char* nameOf(Scan scan) {
    return scan == Scan::Colour ? "colour" : "grey";
}
const char* nameOf(Kind kind) {
    switch (kind) {
        case Kind::Clear:
            return "clear";
        case Kind::Band:
            return "band";
        case Kind::Partial:
            return "partial";
        case Kind::Light:
            return "light";
        case Kind::Erased:
            return "erased";
        case Kind::Blank:
            return "blank";
    }
    return "?";
}

// BGR inks: the red and the blue-green come out near grey 161-170 under the
// standard weights, as a dropout print does.
cv::Scalar inkOf(Ink ink) {
    switch (ink) {
        case Ink::Black:
            return {35, 35, 35};
        case Ink::Red:
            return {140, 130, 230};
        case Ink::BlueGreen:
            return {225, 190, 105};
    }
    return {};
}

const cv::Size kOption(36, 20);
constexpr int kItems = 8;
constexpr int kOptions = 4;

cv::Point optionCorner(int item, int option) {
    return {80 + 50 * option, 40 + 36 * item};
}

void printOption(cv::Mat& page, cv::Point corner, int option, Style style, const cv::Scalar& ink,
                 int weight = 2) {
    const std::string letter(1, static_cast<char>('A' + option));
    const cv::Rect box(corner, kOption);
    if (style == Style::Bracket) {
        cv::putText(page, "[" + letter + "]", corner + cv::Point(1, 17), cv::FONT_HERSHEY_SIMPLEX,
                    0.6, ink, weight, cv::LINE_AA);
    } else {
        cv::ellipse(page, (box.tl() + box.br()) / 2, cv::Size(16, 8), 0, 0, 360, ink, 2,
                    cv::LINE_AA);
        cv::putText(page, letter, corner + cv::Point(13, 15), cv::FONT_HERSHEY_SIMPLEX, 0.4, ink, 1,
                    cv::LINE_AA);
    }
}

// Graphite over `mask` (255 where the pencil lies): every channel keeps the
// share level / 255 of its light, over paper and print alike.
void pencil(cv::Mat& page, const cv::Mat& mask, int level) {
    const float keep = static_cast<float>(level) / 255.f;
    const cv::Rect drawn = cv::boundingRect(mask);
    for (int y = drawn.y; y < drawn.br().y; ++y) {
        auto* p = page.ptr<cv::Vec3b>(y);
        const uchar* m = mask.ptr<uchar>(y);
        for (int x = drawn.x; x < drawn.br().x; ++x) {
            const float f = 1.f - (m[x] / 255.f) * (1.f - keep);
            for (int c = 0; c < 3; ++c) {
                p[x][c] = cv::saturate_cast<uchar>(p[x][c] * f);
            }
        }
    }
}

void markOption(cv::Mat& page, cv::Point corner, Kind kind) {
    cv::Mat mask(page.size(), CV_8UC1, cv::Scalar(0));
    const cv::Rect box(corner, kOption);
    const cv::Point centre = (box.tl() + box.br()) / 2;
    int level = 60;
    switch (kind) {
        case Kind::Clear:
            cv::ellipse(mask, centre, cv::Size(17, 9), 0, 0, 360, 255, cv::FILLED);
            break;
        case Kind::Band:  // a quick stroke across the letter, 5 px high
            cv::rectangle(mask, cv::Rect(box.x + 2, centre.y - 2, box.width - 4, 5), 255,
                          cv::FILLED);
            level = 70;
            break;
        case Kind::Partial:  // the left third of the option
            cv::ellipse(mask, cv::Point(box.x + 9, centre.y), cv::Size(8, 7), 0, 0, 360, 255,
                        cv::FILLED);
            break;
        case Kind::Light:
            cv::ellipse(mask, centre, cv::Size(17, 9), 0, 0, 360, 255, cv::FILLED);
            level = 160;
            break;
        case Kind::Erased:  // what an eraser leaves of a fill
            cv::ellipse(mask, centre, cv::Size(17, 9), 0, 0, 360, 255, cv::FILLED);
            level = 215;
            break;
        case Kind::Blank:
            return;
    }
    pencil(page, mask, level);
}

// The sheet as scanned: a slight blur, then the colour image or its grey.
cv::Mat scanned(const cv::Mat& colour, Scan scan) {
    cv::Mat blurred;
    cv::GaussianBlur(colour, blurred, cv::Size(0, 0), 0.8);
    if (scan == Scan::Colour) {
        return blurred;
    }
    cv::Mat grey;
    cv::cvtColor(blurred, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

struct Sheet {
    cv::Mat image;
    corvex::SideRecord side;  // items placed (state 1)
    std::vector<std::string> expected;
};

// Items 0 to 5 carry `kind` on option item % 4; items 6 and 7 are blank.
// `weight` is the print's stroke width.
Sheet drawSheet(Ink ink, Style style, Scan scan, Kind kind, int paper = 242, int weight = 2) {
    cv::Mat page(40 + 36 * kItems + 20, 320, CV_8UC3, cv::Scalar::all(paper));
    Sheet sheet;
    for (int i = 0; i < kItems; ++i) {
        corvex::ItemRecord item;
        item.number = i + 1;
        item.type = 1;
        item.state = 1;
        item.marks.width = kOption.width;
        item.marks.height = kOption.height;
        for (int k = 0; k < kOptions; ++k) {
            item.marks.corners.push_back(optionCorner(i, k));
            printOption(page, optionCorner(i, k), k, style, inkOf(ink), weight);
        }
        item.marks.count = kOptions;
        std::string expected(kOptions, '0');
        if (i < 6) {
            markOption(page, optionCorner(i, i % kOptions), kind);
            if (kind != Kind::Erased && kind != Kind::Blank) {
                expected[static_cast<std::size_t>(i % kOptions)] = '1';
            }
        }
        sheet.side.items.push_back(item);
        sheet.expected.push_back(expected);
    }
    sheet.image = scanned(page, scan);
    return sheet;
}

corvex::SidePage pageOf(const cv::Mat& image, const corvex::SideRecord& side,
                        const test_support::TempFolder& folder) {
    const std::string path = folder.file("page.png");
    EXPECT_TRUE(cv::imwrite(path, image));
    return corvex::loadSidePage(path, side);
}

std::vector<std::string> textsOf(const corvex::SideRecord& side) {
    std::vector<std::string> texts;
    for (const corvex::ItemRecord& item : side.items) {
        texts.push_back(item.text);
    }
    return texts;
}

TEST(DropoutPrint, ItemsReadAsMeantOverInkStyleScanAndKind) {
    test_support::TempFolder folder("corvex-dropout");
    for (const Ink ink : {Ink::Red, Ink::BlueGreen}) {
        for (const Style style : {Style::Bracket, Style::Bubble}) {
            for (const Scan scan : {Scan::Colour, Scan::Grey}) {
                for (const Kind kind : {Kind::Clear, Kind::Band, Kind::Partial, Kind::Light,
                                        Kind::Erased, Kind::Blank}) {
                    Sheet sheet = drawSheet(ink, style, scan, kind);
                    const corvex::SidePage page = pageOf(sheet.image, sheet.side, folder);
                    const std::string name = std::string(nameOf(ink)) + " " + nameOf(style) + " " +
                                             nameOf(scan) + " " + nameOf(kind);
                    const corvex::MarkMode mode =
                        corvex::readPlacedMarks(sheet.side, page, imaging::meanOf(page.grey));
                    // A grey scan of a thin print may leave it too light to
                    // tell; it then reads by the brightness rules, which that
                    // print does not reach.
                    if (scan == Scan::Colour || style == Style::Bracket) {
                        EXPECT_EQ(mode.rule, corvex::MarkRule::BlankRelative) << name;
                    }
                    EXPECT_EQ(textsOf(sheet.side), sheet.expected) << name;
                }
            }
        }
    }
}

TEST(DropoutPrint, BlackPrintKeepsTheBrightnessRules) {
    test_support::TempFolder folder("corvex-black");
    for (const Style style : {Style::Bracket, Style::Bubble}) {
        for (const Scan scan : {Scan::Colour, Scan::Grey}) {
            for (const Kind kind : {Kind::Clear, Kind::Band, Kind::Light, Kind::Blank}) {
                Sheet sheet = drawSheet(Ink::Black, style, scan, kind);
                const corvex::SidePage page = pageOf(sheet.image, sheet.side, folder);
                const std::string name =
                    std::string(nameOf(style)) + " " + nameOf(scan) + " " + nameOf(kind);
                // The file's own grey decoding, not a conversion of its colour.
                EXPECT_EQ(
                    cv::norm(page.grey, imaging::loadGrey(folder.file("page.png")), cv::NORM_INF),
                    0.0)
                    << name;
                const double mean = imaging::meanOf(page.grey);
                corvex::SideRecord designed = sheet.side;
                for (corvex::ItemRecord& item : designed.items) {
                    corvex::readItem(page.grey, item, corvex::brightnessClassOf(mean));
                }
                const corvex::MarkMode mode = corvex::readPlacedMarks(sheet.side, page, mean);
                EXPECT_EQ(mode.rule, corvex::MarkRule::Designed) << name;
                EXPECT_EQ(textsOf(sheet.side), textsOf(designed)) << name;
            }
        }
    }
}

// A red print scanned in grey on a page whose mean falls just below 220: the
// brightness rules' middle class tests against the page mean - 10, where the
// printed letters pass as marks.
TEST(DropoutPrint, PageJustBelow220DoesNotMarkThePrint) {
    test_support::TempFolder folder("corvex-dim");
    // A heavy print: about half of each option's inside is letter.
    Sheet sheet = drawSheet(Ink::Red, Style::Bracket, Scan::Grey, Kind::Clear, 224, 3);
    // A white top margin lifts the page mean to just below 220.
    cv::Mat& grey = sheet.image;
    grey(cv::Rect(0, 0, grey.cols, 12)).setTo(cv::Scalar(250));
    const double mean = imaging::meanOf(grey);
    ASSERT_GE(mean, 210.0);
    ASSERT_LT(mean, 220.0);
    corvex::SideRecord designed = sheet.side;
    for (corvex::ItemRecord& item : designed.items) {
        corvex::readItem(grey, item, corvex::brightnessClassOf(mean));
    }
    // The fault this guards against: the brightness rules take the print.
    EXPECT_NE(textsOf(designed), sheet.expected);

    const corvex::SidePage page = pageOf(grey, sheet.side, folder);
    corvex::readPlacedMarks(sheet.side, page, mean);
    EXPECT_EQ(textsOf(sheet.side), sheet.expected);
}

// Multiple choice keeps every mark; a single choice drops the residue of an
// erased answer next to the new one.
TEST(DropoutPrint, MultipleMarksAndErasures) {
    test_support::TempFolder folder("corvex-multiple");
    for (const Scan scan : {Scan::Colour, Scan::Grey}) {
        cv::Mat page(40 + 36 * kItems + 20, 320, CV_8UC3, cv::Scalar::all(240));
        corvex::SideRecord side;
        for (int i = 0; i < kItems; ++i) {
            corvex::ItemRecord item;
            item.number = i + 1;
            item.type = i == 0 ? 2 : 1;
            item.state = 1;
            item.marks.width = kOption.width;
            item.marks.height = kOption.height;
            for (int k = 0; k < kOptions; ++k) {
                item.marks.corners.push_back(optionCorner(i, k));
                printOption(page, optionCorner(i, k), k, Style::Bracket, inkOf(Ink::Red));
            }
            item.marks.count = kOptions;
            side.items.push_back(item);
        }
        for (const int k : {0, 2, 3}) {
            markOption(page, optionCorner(0, k), Kind::Clear);
        }
        markOption(page, optionCorner(0, 1), Kind::Band);
        markOption(page, optionCorner(1, 0), Kind::Erased);
        markOption(page, optionCorner(1, 2), Kind::Clear);
        const corvex::SidePage read = pageOf(scanned(page, scan), side, folder);
        corvex::readPlacedMarks(side, read, imaging::meanOf(read.grey));
        EXPECT_EQ(side.items[0].text, "1111") << nameOf(scan);
        EXPECT_EQ(side.items[1].text, "0010") << nameOf(scan);
    }
}

// The admission grid and the absent box printed in red: digits read by
// clear, band and partial fills; a blank grid column reads '*'; the absent
// box reads as filled only when it is.
TEST(DropoutPrint, AdmissionGridAndAbsentBox) {
    test_support::TempFolder folder("corvex-grid");
    for (const Scan scan : {Scan::Colour, Scan::Grey}) {
        for (const bool absent : {false, true}) {
            cv::Mat page(420, 420, CV_8UC3, cv::Scalar::all(238));
            corvex::SideRecord side;
            corvex::AdmissionGrid& grid = side.grid;
            grid.present = true;
            grid.type = 1;
            grid.columns = 4;
            grid.rows = 10;
            grid.bubbleTotal = 40;
            grid.marks.width = 32;
            grid.marks.height = 18;
            for (int c = 0; c < grid.columns; ++c) {
                for (int d = 0; d < grid.rows; ++d) {
                    const cv::Point corner(40 + 44 * c, 20 + 30 * d);
                    grid.marks.corners.push_back(corner);
                    cv::putText(page, "[" + std::to_string(d) + "]", corner + cv::Point(1, 15),
                                cv::FONT_HERSHEY_SIMPLEX, 0.5, inkOf(Ink::Red), 2, cv::LINE_AA);
                }
            }
            // Columns: 7 clear, 3 band, 5 partial, none.
            const Kind kinds[] = {Kind::Clear, Kind::Band, Kind::Partial};
            const int digits[] = {7, 3, 5};
            for (int c = 0; c < 3; ++c) {
                markOption(page, grid.marks.corners[static_cast<std::size_t>(c * 10 + digits[c])],
                           kinds[c]);
            }
            const cv::Rect box(300, 60, 40, 22);
            cv::rectangle(page, box, inkOf(Ink::Red), 2);
            if (absent) {
                cv::Mat mask(page.size(), CV_8UC1, cv::Scalar(0));
                mask(box).setTo(255);
                pencil(page, mask, 60);
            }
            corvex::MarkBlock mark;
            mark.count = 1;
            mark.width = box.width;
            mark.height = box.height;
            mark.corners = {box.tl()};
            side.absentMarks.push_back(mark);
            corvex::positionAbsentMarks(side, {0, 0});

            const corvex::SidePage read = pageOf(scanned(page, scan), side, folder);
            const double mean = imaging::meanOf(read.grey);
            const corvex::MarkMode mode = corvex::readPlacedMarks(side, read, mean);
            corvex::readAdmissionGrid(grid, read, mean, mode);
            EXPECT_EQ(grid.text, "735*") << nameOf(scan);
            EXPECT_EQ(corvex::absentFlag(side), absent ? 1 : 0) << nameOf(scan);
        }
    }
}

}  // namespace
