#include "drawn_sheet.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <sstream>

namespace bubblis::testing {

namespace {

constexpr int kAnchorSize = 30;
const cv::Point kAnchors[4] = {{60, 60}, {1110, 60}, {60, 1510}, {1110, 1510}};

constexpr int kBubbleW = 26;
constexpr int kBubbleH = 18;

cv::Point admissionBubble(int column, int digit) {
    return {220 + column * 40, 180 + digit * 30};
}
const cv::Rect kAdmissionBox(200, 160, 180, 320);

cv::Point optionBubble(int item, int option) {
    return {220 + option * 50, 620 + item * 40};
}
cv::Rect itemBox(int item) {
    return {205, 620 + item * 40 - 6, 210, kBubbleH + 12};
}

const cv::Rect kAbsentBox(520, 170, 30, 20);
const cv::Rect kBreachBox(600, 170, 30, 20);
const cv::Rect kTitleBox(560, 300, 320, 90);

constexpr int kCleanMark = 45;

void drawBubble(cv::Mat& page, cv::Point corner, bool filled, int grey = kCleanMark) {
    const cv::Rect frame(corner, cv::Size(kBubbleW, kBubbleH));
    cv::rectangle(page, frame, cv::Scalar(90), 1);
    if (filled) {
        cv::rectangle(page, cv::Rect(corner.x + 3, corner.y + 3, kBubbleW - 6, kBubbleH - 6),
                      cv::Scalar(grey), cv::FILLED);
    }
}

template <typename Key>
int greyOf(const std::map<Key, int>& levels, const Key& key) {
    const auto found = levels.find(key);
    return found == levels.end() ? kCleanMark : found->second;
}

std::string boxText(const cv::Rect& r) {
    std::ostringstream out;
    out << r.x << ',' << r.y << '&' << r.width << ',' << r.height;
    return out.str();
}

}  // namespace

cv::Rect DrawnSheet::titleBox() const {
    return kTitleBox;
}

cv::Rect DrawnSheet::admissionBox() const {
    return kAdmissionBox;
}

cv::Mat DrawnSheet::page() const {
    cv::Mat page(kPageHeight, kPageWidth, CV_8UC1, cv::Scalar(238));
    for (const cv::Point& anchor : kAnchors) {
        cv::rectangle(page, cv::Rect(anchor, cv::Size(kAnchorSize, kAnchorSize)), cv::Scalar(20),
                      cv::FILLED);
    }
    for (int c = 0; c < static_cast<int>(admission.size()); ++c) {
        for (int d = 0; d < 10; ++d) {
            drawBubble(page, admissionBubble(c, d), admission[c] - '0' == d, greyOf(columnGrey, c));
        }
    }
    for (const auto& [column, digit] : extraAdmissionMarks) {
        drawBubble(page, admissionBubble(column, digit), true);
    }
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        for (int k = 0; k < static_cast<int>(items[i].size()); ++k) {
            drawBubble(page, optionBubble(i, k), items[i][k] == '1',
                       greyOf(optionGrey, std::make_pair(i, k)));
        }
    }
    auto drawMark = [&](const cv::Rect& box, bool filled) {
        cv::rectangle(page, box, cv::Scalar(90), 1);
        if (filled) {
            cv::rectangle(page, cv::Rect(box.x + 3, box.y + 3, box.width - 6, box.height - 6),
                          cv::Scalar(45), cv::FILLED);
        }
    };
    drawMark(kAbsentBox, absent);
    drawMark(kBreachBox, breach);
    cv::putText(page, "MATHS 2", {kTitleBox.x + 20, kTitleBox.y + 60}, cv::FONT_HERSHEY_SIMPLEX,
                1.6, cv::Scalar(30), 3);

    // A little paper grain, the same for every page of a layout.
    std::mt19937 grain(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < page.rows; ++y) {
        uchar* row = page.ptr<uchar>(y);
        for (int x = 0; x < page.cols; ++x) {
            row[x] = cv::saturate_cast<uchar>(row[x] + noise(grain));
        }
    }

    if (rotation != 0.0 || shift != cv::Point(0, 0)) {
        cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(kPageWidth / 2.0f, kPageHeight / 2.0f),
                                               rotation, 1.0);
        move.at<double>(0, 2) += shift.x;
        move.at<double>(1, 2) += shift.y;
        cv::Mat moved;
        cv::warpAffine(page, moved, move, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(238));
        page = moved;
    }
    return page;
}

std::string DrawnSheet::templateText() const {
    std::ostringstream out;
    out << R"({"h_PID":"P1","s_Infos":[{"s_Flag":"A","loc_Rs":")";
    for (int a = 0; a < 4; ++a) {
        out << (a ? ";" : "") << boxText({kAnchors[a], cv::Size(kAnchorSize, kAnchorSize)});
    }
    out << R"(","miss_Style":1,"miss_R":")" << boxText(kAbsentBox) << R"(","breach_R":")"
        << boxText(kBreachBox) << R"(","zkz_Info":{"zkz_R":")" << boxText(kAdmissionBox)
        << R"(","zkz_C":)" << admission.size() << R"(,"zkz_Type":1,"zkz_P_W":)" << kBubbleW
        << R"(,"zkz_P_H":)" << kBubbleH << R"(,"zkz_Ps":[)";
    for (int c = 0; c < static_cast<int>(admission.size()); ++c) {
        out << (c ? "," : "") << R"({"zkz_item_Ps":")";
        for (int d = 0; d < 10; ++d) {
            const cv::Point p = admissionBubble(c, d);
            out << (d ? ";" : "") << p.x << ',' << p.y;
        }
        out << R"("})";
    }
    out << R"(]},"sub_Infos":[{"sub_Index":1,"sub_P_W":)" << kBubbleW << R"(,"sub_P_H":)"
        << kBubbleH << R"(,"sub_Items":[)";
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        out << (i ? "," : "") << R"({"sub_Item_Num":")" << i + 1 << R"(","sub_Item_R":")"
            << boxText(itemBox(i)) << R"(","sub_Item_Ps":")";
        for (int k = 0; k < static_cast<int>(items[i].size()); ++k) {
            const cv::Point p = optionBubble(i, k);
            out << (k ? ";" : "") << static_cast<char>('A' + k) << ':' << p.x << ',' << p.y;
        }
        out << R"("})";
    }
    out << R"(]}],"s_Titles":[{"title_R":")" << boxText(kTitleBox) << '"';
    if (!titleImage.empty()) {
        out << R"(,"title_Image":")" << titleImage << '"';
    }
    out << "}]}]}";
    return out.str();
}

void writeImage(const std::string& path, const cv::Mat& image) {
    ASSERT_TRUE(cv::imwrite(path, image)) << path;
}

}  // namespace bubblis::testing
