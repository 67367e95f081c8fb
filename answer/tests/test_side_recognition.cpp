#include "reading_document.h"
#include "recognition.h"
#include "template_reading.h"

#include "drawn_sheet.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace bubblis {
namespace {

using testing::DrawnSheet;
using testing::ScratchFolder;

std::string readingOf(const std::string& templateText, const std::string& front,
                      PageDecoding decoding) {
    auto record = std::make_unique<WorkRecord>();
    EXPECT_EQ(readTemplate(templateText.c_str(), *record), TemplateResult::Read);
    recogniseSides(*record, front, "", decoding);
    return printReading(*record).value_or("");
}

// Pages are decoded straight to grey; a colour scan must read the same as when
// it is decoded in colour and converted.
TEST(SideRecognition, GreyDecodingReadsAsColourDecoding) {
    ScratchFolder folder;
    for (const double rotation : {0.0, 0.7}) {
        DrawnSheet sheet;
        sheet.rotation = rotation;
        sheet.items = {"0010", "1100", "0001", "0000"};
        cv::Mat colour;
        cv::cvtColor(sheet.page(), colour, cv::COLOR_GRAY2BGR);
        colour.forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int*) {
            pixel[0] = cv::saturate_cast<uchar>(pixel[0] - 12);  // yellowish paper
        });
        const std::string path = folder.file("colour.jpg");
        testing::writeImage(path, colour);
        const std::string grey = readingOf(sheet.templateText(), path, PageDecoding::Grey);
        EXPECT_NE(grey.find(R"("d_Zkz":"2705","d_Answer":"0010;1100;0001;0000")"),
                  std::string::npos)
            << grey;
        EXPECT_EQ(grey, readingOf(sheet.templateText(), path, PageDecoding::Colour));
    }
}

TEST(SideRecognition, GroupTooNearTheTopKeepsItsSeparators) {
    ScratchFolder folder;
    DrawnSheet sheet;
    // Shift the printed sheet and its template up so that the group starts 60
    // pixels from the top: no room for its white-level strip.
    const int lift = 614 - 60;
    sheet.shift = {0, -lift};
    const std::string path = folder.file("front.png");
    testing::writeImage(path, sheet.page());

    auto record = std::make_unique<WorkRecord>();
    ASSERT_EQ(readTemplate(sheet.templateText().c_str(), *record), TemplateResult::Read);
    SideRecord& front = record->sides[0];
    front.anchorCount = 0;  // the anchors have left the page
    for (int i = 0; i < front.groups[0].itemCount; ++i) {
        Item& item = front.groups[0].items[i];
        item.box.y -= lift;
        for (int k = 0; k < item.optionCount; ++k) {
            item.corners[k].y -= lift;
        }
    }
    recogniseSides(*record, path, "");
    const std::string reading = printReading(*record).value_or("");
    // The items are not read but keep their places; the rest of the side is.
    EXPECT_NE(reading.find(R"("d_Code":1,)"), std::string::npos) << reading;
    EXPECT_NE(reading.find(R"("d_Answer":";;;","d_miss":"0","d_breach":"0")"), std::string::npos)
        << reading;
}

}  // namespace
}  // namespace bubblis
