#include "admission.h"

#include "marks.h"
#include "regions.h"

#include "imaging/code_decoder.h"

#include <algorithm>

namespace bubblis {

std::optional<std::string> decodeFirstCode(const cv::Mat& region) {
    const std::vector<imaging::DecodedSymbol> symbols = imaging::decodeSymbols(region);
    if (symbols.empty() || symbols.front().data.empty()) {
        return std::nullopt;
    }
    return symbols.front().data;
}

bool readAdmission(SideRecord& side, const Page& page, MarkObserver* observer,
                   const Page* relative) {
    AdmissionBlock& block = side.admission;
    const auto white = admissionWhiteLevel(side, page);
    if (!white) {
        return false;
    }
    const cv::Rect region = clipToImage(
        {static_cast<int>(block.box.x), static_cast<int>(block.box.y), block.box.w, block.box.h},
        page.size());
    if (region.empty()) {
        return false;
    }
    const cv::Mat greyRegion = page.view(region);

    const int codeThreshold = static_cast<int>(cv::mean(greyRegion)[0] - 48.0);
    if (const auto code = decodeFirstCode(binarise(greyRegion, codeThreshold))) {
        if (block.type == 2 || block.type == 3) {
            block.codeText.assign(*code);
            block.expectedLength = static_cast<int>(block.codeText.size());
        } else {
            block.gridText.assign(*code);
            block.columns = static_cast<int>(block.gridText.size());
        }
        return true;
    }
    if (block.type != 1) {
        return true;
    }
    if (relative != nullptr) {
        const AdmissionColumn& first = block.column[0];
        if (first.bubbleW <= 0 || first.bubbleH <= 0) {
            return false;
        }
        readAdmissionGridRelative(side, *relative, observer);
        return true;
    }

    const cv::Mat binary = binarise(greyRegion, static_cast<int>(0.84 * *white + 6.0));
    const AdmissionColumn& first = block.column[0];
    const cv::Size bubble(first.bubbleW, first.bubbleH);
    if (bubble.width <= 0 || bubble.height <= 0) {
        return false;
    }
    const int columns = block.columns == 0 ? 8 : std::min(block.columns, kMaxColumns);
    block.gridText.clear();
    for (int c = 0; c < columns; ++c) {
        const AdmissionColumn& column = block.column[c];
        const UnitReading unit = readUnit(binary, greyRegion, region.tl(), column.corners.data(),
                                          column.bubbleCount, bubble);
        int counted = 0;
        if (unit.measured) {
            for (int k = 0; k < unit.count; ++k) {
                if (unit.dark[k] && unit.score[k] < unit.bestScore + 10.0) {
                    ++counted;
                }
            }
        }
        block.gridText.push(counted == 1 ? static_cast<char>('0' + unit.bestIndex) : '?');
        if (observer != nullptr && unit.measured) {
            observer->column(c, unit, *white, counted == 1 ? unit.bestIndex : -1);
        }
    }
    return true;
}

}  // namespace bubblis
