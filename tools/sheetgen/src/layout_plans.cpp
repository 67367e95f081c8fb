#include "layout_plans.h"

#include "layout.h"

#include <stdexcept>

namespace sheetgen {
namespace {

GroupPlan rows(int first, int count, int options, int type, int x, int y) {
    return GroupPlan{first, count, options, 1, type, cv::Point(x, y)};
}
GroupPlan columns(int first, int count, int options, int type, int x, int y) {
    return GroupPlan{first, count, options, 2, type, cv::Point(x, y)};
}

}  // namespace

LayoutPlan layoutPlan(int id) {
    const std::string exam = "2026学年第一学期期末质量检测";
    switch (id) {
        case 1: {
            LayoutPlan s{1, "math", exam, "数学", "2026121401_0201_01_A", 8, 0.3, {}, {}};
            s.front.heading = "一、选择题（每小题3分，共60分）";
            s.front.headingAt = cv::Point(130, 770);
            s.front.groups = {rows(1, 5, 4, 1, 130, 900), rows(6, 5, 4, 1, 500, 900),
                              rows(11, 5, 4, 1, 870, 900), rows(16, 5, 4, 1, 1240, 900)};
            s.front.areaHeading = "二、填空题（每小题5分，共20分）";
            s.front.areaHeadingAt = cv::Point(130, 1250);
            s.front.areas = {{"31.", cv::Rect(130, 1310, 680, 200)},
                             {"32.", cv::Rect(850, 1310, 680, 200)},
                             {"33.", cv::Rect(130, 1550, 1400, 530)}};
            s.back.heading = "一、选择题（续）";
            s.back.headingAt = cv::Point(130, 192);
            s.back.groups = {rows(21, 5, 4, 1, 130, 330), rows(26, 5, 4, 2, 500, 330)};
            s.back.areaHeading = "三、解答题";
            s.back.areaHeadingAt = cv::Point(130, 620);
            s.back.areas = {{"34.（12分）", cv::Rect(130, 680, 1400, 660)},
                            {"35.（14分）", cv::Rect(130, 1380, 1400, 700)}};
            return s;
        }
        case 2: {
            LayoutPlan s{2, "english", exam, "英语", "2026121402_0301_01_B", 10, 0.5, {}, {}};
            s.front.heading = "第一部分  听力与阅读（共50小题）";
            s.front.headingAt = cv::Point(130, 770);
            s.front.groups = {rows(1, 10, 4, 1, 130, 900),  rows(11, 10, 4, 1, 500, 900),
                              rows(21, 10, 4, 1, 870, 900), rows(31, 10, 4, 1, 1240, 900),
                              rows(41, 5, 4, 1, 130, 1400), rows(46, 5, 4, 1, 500, 1400)};
            s.front.areaHeading = "第二部分  语言运用";
            s.front.areaHeadingAt = cv::Point(130, 1700);
            s.front.areas = {{"61.", cv::Rect(130, 1760, 1400, 320)}};
            s.back.heading = "第三部分  完形填空";
            s.back.headingAt = cv::Point(130, 192);
            s.back.groups = {rows(51, 5, 4, 1, 130, 330), rows(56, 5, 4, 1, 500, 330)};
            s.back.areaHeading = "第四部分  书面表达";
            s.back.areaHeadingAt = cv::Point(130, 620);
            s.back.areas = {{"62.", cv::Rect(130, 680, 1400, 1400)}};
            return s;
        }
        case 3: {
            LayoutPlan s{3, "physics", exam, "物理", "2026121403_0501_02_A", 6, 0.0, {}, {}};
            s.front.heading = "一、单项选择题（每小题3分）";
            s.front.headingAt = cv::Point(130, 770);
            s.front.groups = {columns(1, 7, 4, 1, 130, 880), columns(8, 7, 4, 1, 600, 880),
                              columns(15, 7, 4, 1, 1070, 880), rows(22, 5, 5, 2, 130, 1230),
                              rows(27, 5, 5, 1, 540, 1230)};
            s.front.areaHeading = "二、实验题";
            s.front.areaHeadingAt = cv::Point(130, 1520);
            s.front.areas = {{"44.", cv::Rect(130, 1580, 1400, 500)}};
            s.back.heading = "三、不定项选择题";
            s.back.headingAt = cv::Point(130, 192);
            s.back.groups = {columns(32, 7, 5, 2, 130, 320), rows(39, 5, 5, 1, 600, 330)};
            s.back.areaHeading = "四、计算题";
            s.back.areaHeadingAt = cv::Point(130, 640);
            s.back.areas = {{"45.（12分）", cv::Rect(130, 700, 1400, 660)},
                            {"46.（16分）", cv::Rect(130, 1400, 1400, 680)}};
            return s;
        }
        case 4: {
            // A dropout sheet: printed in red with bracketed options; the
            // anchors, the page code and the admission block's outer frame in black.
            LayoutPlan s{4, "chemistry", exam, "化学", "2026121404_0601_01_A", 9, 0.3, {}, {}};
            s.printColour = PrintColour::Red;
            s.optionStyle = OptionStyle::Bracket;
            s.front.heading = "一、选择题（每小题2分，共50分）";
            s.front.headingAt = cv::Point(130, 770);
            s.front.groups = {rows(1, 5, 4, 1, 130, 900),   rows(6, 5, 4, 1, 500, 900),
                              rows(11, 5, 4, 1, 870, 900),  rows(16, 5, 4, 1, 1240, 900),
                              rows(21, 5, 4, 1, 130, 1200), rows(26, 5, 5, 2, 500, 1200)};
            s.front.areaHeading = "二、填空题（共20分）";
            s.front.areaHeadingAt = cv::Point(130, 1500);
            s.front.areas = {{"41.", cv::Rect(130, 1560, 680, 520)},
                             {"42.", cv::Rect(850, 1560, 680, 520)}};
            s.back.heading = "三、不定项选择题";
            s.back.headingAt = cv::Point(130, 192);
            s.back.groups = {rows(31, 5, 4, 1, 130, 330), columns(36, 5, 4, 2, 600, 320)};
            s.back.areaHeading = "四、实验与计算题";
            s.back.areaHeadingAt = cv::Point(130, 640);
            s.back.areas = {{"43.（14分）", cv::Rect(130, 700, 1400, 660)},
                            {"44.（16分）", cv::Rect(130, 1400, 1400, 680)}};
            return s;
        }
        default:
            throw std::invalid_argument("unknown layout " + std::to_string(id));
    }
}

std::vector<int> builtInLayoutIds() {
    return {1, 2, 3, 4};
}

}  // namespace sheetgen
