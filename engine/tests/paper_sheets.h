// Generated sheets for the tests of the recognition entries: a built-in
// layout scanned with a given turn and shift, its template and the front
// answers its truth gives, the JSON entry's reading taken apart, and a
// template side as the lists of a binary template.
#pragma once

#include <cjson/cJSON.h>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "corvex.h"
#include "corvex_paper_elements.h"
#include "documents.h"
#include "layout.h"
#include "marks.h"
#include "rng.h"
#include "scan.h"
#include "side_record.h"
#include "temp_folder.h"

namespace paper_sheets {

namespace fs = std::filesystem;

using test_support::TempFolder;

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline const sheetgen::Layout& layoutOne() {
    static const sheetgen::Layout layout = sheetgen::builtInLayout(1);
    return layout;
}

// Scan settings of a sheet: paper turn and shift, an ordinary scanner's tone.
struct Placement {
    double angle = 0.0;  // counter-clockwise as displayed
    cv::Point2d shift;
    bool backTiltedLikeFront = false;  // a scanner that turns its back images
};

struct Sheet {
    sheetgen::SheetPlan plan;
    cv::Mat front;  // as scanned, before JPEG
    cv::Mat back;
};

// Sheet `index` of the series `seed`, scanned with `placement`; `adjust`
// edits the plan before it is drawn.
inline Sheet makeSheet(int index, Placement placement = {},
                       const std::function<void(sheetgen::SheetPlan&)>& adjust = {},
                       std::uint64_t seed = 20261215) {
    const sheetgen::Layout& layout = layoutOne();
    sheetgen::Rng rng(seed, static_cast<std::uint64_t>(index));
    sheetgen::MarkOptions options;
    options.hardRate = 0.0;
    options.absentRate = 0.0;
    Sheet sheet;
    sheet.plan = sheetgen::planSheet(layout, rng, options);
    if (adjust) {
        adjust(sheet.plan);
    }
    cv::Mat front, back;
    sheetgen::drawSheet(layout, sheet.plan, rng, front, back);
    sheetgen::ScanParams params;
    params.angleDeg = placement.angle;
    params.shift = placement.shift;
    params.blurSigma = 0.6;
    params.paperWhite = 236;
    params.inkBlack = 30;
    params.noiseSigma = 2.0;
    params.noiseSeed = static_cast<std::uint64_t>(index);
    sheetgen::ScanParams backParams = params;
    // The back shows the same paper from behind: turn and horizontal shift
    // mirror the front's, unless the scanner turned the back image.
    backParams.angleDeg = placement.backTiltedLikeFront ? params.angleDeg : -params.angleDeg;
    backParams.shift.x = -params.shift.x;
    sheet.front = sheetgen::scanPage(front, back, params);
    sheet.back = sheetgen::scanPage(back, front, backParams);
    return sheet;
}

inline void writeSheet(const Sheet& sheet, const std::string& front, const std::string& back) {
    ASSERT_TRUE(cv::imwrite(front, sheet.front, {cv::IMWRITE_JPEG_QUALITY, 90}));
    ASSERT_TRUE(cv::imwrite(back, sheet.back, {cv::IMWRITE_JPEG_QUALITY, 90}));
}

inline std::string layoutTemplate() {
    return sheetgen::templateJson(layoutOne(), "title_front.png");
}

// The template without the front page code: nothing is measured or turned.
inline std::string levelTemplate() {
    cJSON* root = cJSON_Parse(layoutTemplate().c_str());
    cJSON* front = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "s_Infos"), 0);
    cJSON_ReplaceItemInObject(front, "page_Code_R", cJSON_CreateString("0,0&0,0"));
    char* text = cJSON_PrintUnformatted(root);
    std::string result(text);
    cJSON_free(text);
    cJSON_Delete(root);
    return result;
}

// The front answers as the truth gives them, groups and numbers ascending.
inline std::string expectedFrontAnswer(const sheetgen::SheetPlan& plan) {
    std::vector<sheetgen::ItemTruth> items;
    std::copy_if(plan.items.begin(), plan.items.end(), std::back_inserter(items),
                 [](const auto& item) { return item.side == 0; });
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::tie(a.group, a.number) < std::tie(b.group, b.number);
    });
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ",") + std::to_string(item.number) + "." + item.intended;
    }
    return out;
}

// What RecognizePaper_Json returned: `present` when it returned a document.
struct ReadingDoc {
    bool present = false;
    std::string zkz;
    std::string answer;
    int miss = -1;
    std::string raw;
};

// Calls RecognizePaper_Json and takes the reading apart.
inline ReadingDoc readJson(const std::string& front, const std::string& back,
                           const std::string& tpl) {
    ReadingDoc doc;
    char* text = RecognizePaper_Json(front.c_str(), back.c_str(), tpl.c_str());
    if (text == nullptr) {
        return doc;
    }
    doc.present = true;
    doc.raw = text;
    cJSON_free(text);
    cJSON* root = cJSON_Parse(doc.raw.c_str());
    EXPECT_NE(root, nullptr) << doc.raw;
    if (root != nullptr) {
        doc.zkz = cJSON_GetStringValue(cJSON_GetObjectItem(root, "d_Zkz"));
        doc.answer = cJSON_GetStringValue(cJSON_GetObjectItem(root, "d_Answer"));
        doc.miss = static_cast<int>(cJSON_GetNumberValue(cJSON_GetObjectItem(root, "d_miss")));
        cJSON_Delete(root);
    }
    return doc;
}

// The absent marks, admission grid and items of one template side as the
// lists of a binary template, and the caller's result lists laid out like
// them: corner buffers of the same sizes, zero-filled text buffers.
struct TemplateLists {
    std::vector<CorvexPoint> gridCorners;
    std::vector<std::vector<CorvexPoint>> markCorners;
    std::vector<std::vector<CorvexPoint>> itemCorners;
    std::vector<CorvexPaperMark> marks;
    std::vector<CorvexPaperItem> items;

    std::vector<CorvexPoint> resultGridCorners;
    std::vector<std::vector<CorvexPoint>> resultMarkCorners;
    std::vector<std::vector<CorvexPoint>> resultItemCorners;
    std::vector<std::vector<char>> resultMarkText;
    std::vector<std::vector<char>> resultItemText;
    std::vector<CorvexPaperMark> resultMarks;
    std::vector<CorvexPaperItem> resultItems;
};

// Fills `lists` from `side` and points the template `paper` and its `result`
// at them; each mark's text buffer holds `markTextRoom` bytes. Sets the
// fields both binary templates share: the grid's style and layout and the
// elements' other fields are the caller's.
template <typename Paper>
void fillTemplateLists(TemplateLists& lists, const corvex::SideRecord& side,
                       std::size_t markTextRoom, Paper& paper, Paper& result) {
    const auto pointsOf = [](const std::vector<cv::Point>& corners) {
        std::vector<CorvexPoint> points;
        for (const cv::Point& c : corners) {
            points.push_back({c.x, c.y});
        }
        return points;
    };

    for (std::size_t i = 0; i < side.absentMarks.size(); ++i) {
        const corvex::MarkBlock& mark = side.absentMarks[i];
        lists.markCorners.push_back(pointsOf(mark.corners));
        lists.resultMarkCorners.emplace_back(mark.corners.size());
        lists.resultMarkText.emplace_back(markTextRoom, '\0');
    }
    for (std::size_t i = 0; i < side.absentMarks.size(); ++i) {
        const corvex::MarkBlock& mark = side.absentMarks[i];
        CorvexPaperMark element{};
        element.cornerCount = mark.count;
        element.width = mark.width;
        element.height = mark.height;
        element.corners = lists.markCorners[i].data();
        lists.marks.push_back(element);
        CorvexPaperMark out{};
        out.corners = lists.resultMarkCorners[i].data();
        out.text = lists.resultMarkText[i].data();
        lists.resultMarks.push_back(out);
    }
    paper.absentCount = static_cast<int>(lists.marks.size());
    paper.absentMarks = lists.marks.data();
    result.absentMarks = lists.resultMarks.data();

    const corvex::AdmissionGrid& grid = side.grid;
    paper.admissionType = grid.type;
    paper.gridColumns = grid.columns;
    paper.gridRows = grid.rows;
    paper.gridBubbleTotal = grid.bubbleTotal;
    paper.gridBubbleWidth = grid.marks.width;
    paper.gridBubbleHeight = grid.marks.height;
    lists.gridCorners = pointsOf(grid.marks.corners);
    lists.resultGridCorners.resize(lists.gridCorners.size());
    paper.gridCorners = lists.gridCorners.data();
    result.gridCorners = lists.resultGridCorners.data();

    for (const corvex::ItemRecord& item : side.items) {
        lists.itemCorners.push_back(pointsOf(item.marks.corners));
        lists.resultItemCorners.emplace_back(item.marks.corners.size());
        lists.resultItemText.emplace_back(item.marks.corners.size(), '\0');
    }
    for (std::size_t i = 0; i < side.items.size(); ++i) {
        const corvex::ItemRecord& item = side.items[i];
        CorvexPaperItem element{};
        element.kind = item.kind;
        element.groupIndex = item.groupIndex;
        element.itemsInGroup = item.itemsInGroup;
        element.type = item.type;
        element.boxX = item.box.x;
        element.boxY = item.box.y;
        element.boxWidth = item.box.width;
        element.boxHeight = item.box.height;
        element.number = item.number;
        element.optionCount = item.marks.count;
        element.bubbleWidth = item.marks.width;
        element.bubbleHeight = item.marks.height;
        element.layout = item.marks.layout;
        element.corners = lists.itemCorners[i].data();
        lists.items.push_back(element);
        CorvexPaperItem out{};
        out.corners = lists.resultItemCorners[i].data();
        out.text = lists.resultItemText[i].data();
        lists.resultItems.push_back(out);
    }
    paper.itemCount = static_cast<int>(lists.items.size());
    paper.items = lists.items.data();
    result.items = lists.resultItems.data();
}

}  // namespace paper_sheets
