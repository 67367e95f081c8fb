// The single-page recogniser's entry point.
#include "corvex.h"

#include "single_page_recognizer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void copyText(const std::string& text, char* out) {
    // The interface carries no sizes: the whole text and its zero are copied.
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// Values far beyond any page are pulled in, so no sum of them overflows.
constexpr int kFarCoordinate = 1 << 24;
constexpr int kLargestBubble = 1 << 16;

}  // namespace

extern "C" CORVEX_API unsigned char RecognizePage1(
    int /*unused1*/, int /*unused2*/, const int* code_box, int digit_groups, int digit_width,
    int digit_height, const char* digit_points, int option_groups, int option_width,
    int option_height, const char* option_points, char* page_code, int /*unused13*/,
    const char* image_path, char* digit_text, char* digit_positions, char* option_text,
    char* option_positions, int* orientation) {
    if (!code_box || !digit_points || !option_points || !page_code || !image_path || !digit_text ||
        !digit_positions || !option_text || !option_positions || !orientation) {
        return 0;
    }
    try {
        corvex::single_page::PageRequest request;
        int box[4];
        for (int i = 0; i < 4; ++i) {
            box[i] = std::clamp(code_box[i], -kFarCoordinate, kFarCoordinate);
        }
        request.codeBox = cv::Rect(box[0], box[1], box[2] - box[0], box[3] - box[1]);
        request.digitGroups = digit_groups;
        request.digitBubble = cv::Size(std::clamp(digit_width, 0, kLargestBubble),
                                       std::clamp(digit_height, 0, kLargestBubble));
        request.digitPoints = digit_points;
        request.optionGroups = option_groups;
        request.optionBubble = cv::Size(std::clamp(option_width, 0, kLargestBubble),
                                        std::clamp(option_height, 0, kLargestBubble));
        request.optionPoints = option_points;
        request.imagePath = image_path;

        // Written as soon as the file is turned, so the two never disagree.
        const auto result = corvex::single_page::recognizePage(request, *orientation);
        if (!result) {
            return 0;
        }
        copyText(result->pageCode, page_code);
        copyText(result->digitText, digit_text);
        copyText(result->digitPositions, digit_positions);
        copyText(result->optionText, option_text);
        copyText(result->optionPositions, option_positions);
        return result->codeFound ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
