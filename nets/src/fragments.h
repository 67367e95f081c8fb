// Template fragments written by the library, printed without white space in
// their fixed member order.
#pragma once

#include "description.h"
#include "grid_detection.h"
#include "question_blocks.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lattor {

// "x,y;x,y;...".
std::string pointListText(const std::vector<cv::Point>& points);

// "A:x,y;B:x,y;..." with the labels A to J; the points beyond J are not written.
std::string optionListText(const std::vector<cv::Point>& points);

// {"sub_Infos":[{"loc_Rs":box or ""}]}, image coordinates.
std::string anchorFragment(const std::optional<cv::Rect>& anchor);

// {"zkz_Info":{...}}, image coordinates.
std::string admissionFragment(const AdmissionGrid& grid, const AdmissionSettings& settings);

// {"sub_Infos":[{...}]}; `items` in image coordinates and written order.
std::string questionFragment(const std::vector<Item>& items, const BlockElement& settings);

// {"subj_Optionals":[{...}]}; `items` in image coordinates and written order.
std::string optionalFragment(const std::vector<Item>& items, const BlockElement& settings);

// Moves number boxes and option corners from region to image coordinates.
void shiftItems(std::vector<Item>& items, cv::Point origin);

}  // namespace lattor
