// Blank sample sheets of the built-in layouts, drawn at test time and written
// once per test program into a temporary folder, with their geometry.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "layout.h"
#include "nets_calls.h"
#include "temp_folder.h"

namespace samples {

struct SampleSheet {
    sheetgen::Layout layout;
    std::string frontPath;
    std::string backPath;
};

// A folder of this test program's own, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const test_support::TempFolder folder("lattor-tests");
    return folder.path();
}

inline std::string writeImage(const std::string& name, const cv::Mat& image) {
    const std::string path = (scratchFolder() / name).string();
    cv::imwrite(path, image);
    return path;
}

// The blank sides of built-in layout `id`, drawn on first use.
inline const SampleSheet& sampleSheet(int id) {
    static std::map<int, std::unique_ptr<SampleSheet>> sheets;
    auto& slot = sheets[id];
    if (!slot) {
        slot = std::make_unique<SampleSheet>();
        slot->layout = sheetgen::builtInLayout(id);
        const std::string stem = "layout" + std::to_string(id);
        slot->frontPath = writeImage(stem + "_blank_front.png", slot->layout.blankFront);
        slot->backPath = writeImage(stem + "_blank_back.png", slot->layout.blankBack);
    }
    return *slot;
}

inline cv::Rect grown(const cv::Rect& r, int by) {
    return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by);
}

inline lattor::Selection selectionOf(const std::string& path, const cv::Rect& region) {
    return lattor::Selection{path, region.x, region.y, region.br().x, region.br().y};
}

}  // namespace samples
