// Generated sheets for the tests of the binary-structure entries: a built-in
// layout scanned with a given turn and shift, its template and the front
// answers its truth gives.
#pragma once

#include <cjson/cJSON.h>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "documents.h"
#include "layout.h"
#include "marks.h"
#include "rng.h"
#include "scan.h"

namespace paper_sheets {

namespace fs = std::filesystem;

// A folder of its own for each use, removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() / ("corvex_paper_sheets_" + std::to_string(::getpid()) +
                                             "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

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

struct Placement {
    double angle = 0.0;  // counter-clockwise as displayed
    cv::Point2d shift;
};

struct Sheet {
    sheetgen::SheetPlan plan;
    cv::Mat front;
    cv::Mat back;
};

inline Sheet makeSheet(int index, Placement placement = {},
                       const std::function<void(sheetgen::SheetPlan&)>& adjust = {}) {
    const sheetgen::Layout& layout = layoutOne();
    sheetgen::Rng rng(20261215, static_cast<std::uint64_t>(index));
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
    backParams.angleDeg = -params.angleDeg;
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

}  // namespace paper_sheets
