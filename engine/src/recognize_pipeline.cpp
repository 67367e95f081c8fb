#include "recognize_pipeline.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "absent_mark.h"
#include "alignment.h"
#include "group_location.h"
#include "mark_reading.h"
#include "relative_marks.h"
#include "template_document.h"

namespace corvex {

namespace {

constexpr int kGroupCount = 15;
constexpr int kMaxBlockOffset = 200;

// Turns one page by `degrees` about `centre` and writes it back over its
// file; the page continues from the turned image. Only the file of a page that
// is turned is rewritten. A grey scan is turned from the grey page already
// decoded (the same pixels as a colour decoding's, a third of the work); any
// other file is turned from its colour decoding and written back in colour.
bool turnAndWriteBack(const std::string& path, double degrees, cv::Point centre, SidePage& page) {
    const cv::Point2f pivot(static_cast<float>(centre.x), static_cast<float>(centre.y));
    if (isGreyJpeg(path)) {
        page.grey = imaging::rotateKeepingSize(page.grey, pivot, degrees);
        page.marks = page.grey;
        return imaging::writeImageAtomically(path, page.grey);
    }
    const cv::Mat colour = page.colour.empty() ? page.grey : page.colour;
    const cv::Mat turned = imaging::rotateKeepingSize(colour, pivot, degrees);
    const bool written = imaging::writeImageAtomically(path, turned);
    takeTurnedColour(page, turned);
    return written;
}

// The back is turned by its own skew, about the front centre like the front;
// a skew beyond the designed 3 degrees still turns it, as the front decided
// that the sheet is read.
bool backNeedsTurn(const BackSkew& skew) {
    return skew.degrees && decideSkew(skew.degrees) != SkewDecision::Keep;
}

// A code printed in the admission block of a side whose number is not read
// from its grid: the block widened by 80 pixels, thresholded 50 below its mean.
bool blockCarriesCode(const AdmissionGrid& grid, const cv::Mat& grey) {
    const cv::Rect region = regionAround(grid.templateBox, 80, 50, grey.size());
    if (region.empty()) {
        return false;
    }
    const cv::Mat roi = grey(region);
    const int threshold = static_cast<int>(imaging::meanOf(roi) - 50.0);
    return !imaging::decodeSymbols(imaging::binaryThreshold(roi, threshold)).empty();
}

std::array<std::vector<ItemRecord>, kGroupCount> groupsOf(const std::vector<ItemRecord>& items) {
    std::array<std::vector<ItemRecord>, kGroupCount> groups;
    for (const ItemRecord& item : items) {
        if (item.groupIndex >= 0 && item.groupIndex < kGroupCount) {
            groups[static_cast<std::size_t>(item.groupIndex)].push_back(item);
        }
    }
    return groups;
}

// Mean found-minus-template box position of a located group's items.
cv::Point meanDisplacement(const std::vector<ItemRecord>& group,
                           const std::vector<ItemRecord>& placed) {
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    for (const ItemRecord& item : placed) {
        const auto source = std::find_if(group.begin(), group.end(), [&](const ItemRecord& t) {
            return t.number == item.number;
        });
        if (source == group.end()) {
            continue;
        }
        sumX += item.box.x - source->box.x;
        sumY += item.box.y - source->box.y;
        ++count;
    }
    if (count == 0) {
        return {0, 0};
    }
    return {static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
}

// The back items: wide windows always, and a group that is not found is left
// out of the reading. Returns the rule the marks were read by.
MarkMode readBackItems(RecognitionRun& run, const SidePage& page, double pageMean) {
    std::vector<ItemRecord> placed;
    auto groups = groupsOf(run.back.items);
    for (const std::vector<ItemRecord>& group : groups) {
        if (group.empty()) {
            continue;
        }
        GroupLocation location = locateGroup(group, page.grey, searchWindow(group, {0, 0}, false));
        if (!location.located) {
            continue;  // a back group that is not found is left out of the reading
        }
        for (ItemRecord& item : location.items) {
            placed.push_back(std::move(item));
        }
    }
    run.back.items = std::move(placed);
    run.back.itemCount = static_cast<int>(run.back.items.size());
    return readPlacedMarks(run.back, page, pageMean);
}

// Scale and block offset of the front side, and whether its number is read
// (from its grid, read with the items, or from a code in its block).
void alignFront(RecognitionRun& run, const cv::Mat& grey) {
    AdmissionGrid& grid = run.front.grid;
    run.scaleStatus = scaleAndPlaceGrid(run.front, grey, run.frontOffset, run.blockStatus);
    if (grid.present && grid.type == 1) {
        run.numberRead = true;
    } else if (grid.present) {
        run.numberRead = blockCarriesCode(grid, grey);
        run.blockStatus = run.numberRead ? 2 : 1;
    } else {
        run.numberRead = false;
        run.blockStatus = 1;
    }
}

void recordStatuses(RecognitionRun& run) {
    run.front.rotationStatus = run.rotationStatus;
    run.back.rotationStatus = run.backRotationStatus;
    run.front.scaleStatus = run.scaleStatus;
    run.front.blockStatus = run.blockStatus;
}

}  // namespace

int scaleAndPlaceGrid(SideRecord& side, const cv::Mat& grey, cv::Point& offset, int& blockStatus) {
    AdmissionGrid& grid = side.grid;
    const bool numberFromGrid = grid.present && grid.type == 1;
    const bool scaled =
        numberFromGrid ? scaleByAdmissionFrame(side, grey) : scaleByPageCode(side, grey, offset);
    if (numberFromGrid) {
        offset = findAdmissionBlockOffset(grey, grid);
        const bool far =
            std::abs(offset.x) >= kMaxBlockOffset || std::abs(offset.y) >= kMaxBlockOffset;
        blockStatus = far ? 1 : 2;
        shiftAdmissionGrid(grid, offset);
    }
    return scaled ? 2 : 1;
}

GroupReading readItemGroups(SideRecord& side, const SidePage& page, double pageMean,
                            cv::Point offset, bool tightWindows, int& blockStatus) {
    GroupReading reading;
    std::vector<ItemRecord> placed;
    const auto groups = groupsOf(side.items);
    for (int g = 0; g < kGroupCount; ++g) {
        const std::vector<ItemRecord>& group = groups[static_cast<std::size_t>(g)];
        if (group.empty()) {
            continue;
        }
        const cv::Rect window = searchWindow(group, offset, tightWindows);
        GroupLocation location = locateGroup(group, page.grey, window);
        std::vector<ItemRecord> items;
        if (location.located) {
            items = std::move(location.items);
            reading.displacement = meanDisplacement(group, items);
        } else {
            if (blockStatus == 2) {
                blockStatus = 1;
            }
            items = placeByOffset(group, offset);
            reading.displacement = offset;
        }
        if (g == 0) {
            positionAbsentMarks(side, offset);
        }
        for (ItemRecord& item : items) {
            placed.push_back(std::move(item));
        }
    }
    side.items = std::move(placed);
    side.itemCount = static_cast<int>(side.items.size());

    // Reading changes nothing on the page, so every option is placed before
    // any is read: the blank print of a slot is taken from the whole side.
    reading.mode = readPlacedMarks(side, page, pageMean);
    return reading;
}

MarkMode readPlacedMarks(SideRecord& side, const SidePage& page, double pageMean) {
    MarkMode mode = chooseMarkMode(page, side);
    if (mode.rule == MarkRule::BlankRelative) {
        readAbsentMarksRelative(side, mode.page);
        readItemsRelative(mode.page, side.items);
    } else {
        readAbsentMarks(side, page.grey, pageMean);
        const BrightnessClass brightness = brightnessClassOf(pageMean);
        for (ItemRecord& item : side.items) {
            readItem(page.grey, item, brightness);
        }
    }
    return mode;
}

void readAdmissionGrid(AdmissionGrid& grid, const SidePage& page, double pageMean,
                       const MarkMode& mode) {
    if (!grid.present || grid.type != 1) {
        return;
    }
    readAdmissionNumber(page.grey, grid, pageMean,
                        mode.rule == MarkRule::BlankRelative ? &mode.page : nullptr);
}

RecognitionRun recognizeSheet(const std::string& frontPath, const std::string& backPath,
                              const char* templateText, const TraceLog& log) {
    RecognitionRun run;
    try {
        TemplateResult parsed = parseTemplate(templateText, &log);
        if (parsed.status == TemplateStatus::TemplateError) {
            run.outcome = RecognitionOutcome::TemplateError;
            return run;
        }
        run.front = std::move(parsed.front);
        run.back = std::move(parsed.back);
        for (const SideRecord* side : {&run.front, &run.back}) {
            for (const ItemRecord& item : side->items) {
                run.templateNumbers.push_back(item.number);
            }
        }

        SidePage front = loadSidePage(frontPath, run.front);
        SidePage back = loadSidePage(backPath, run.back);
        if (front.grey.empty() || back.grey.empty()) {
            run.outcome = RecognitionOutcome::Unreadable;
            return run;
        }

        run.skewDegrees = measureSkew(run.front, front.grey);
        const SkewDecision decision = decideSkew(run.skewDegrees);
        run.rotationStatus = rotationStatusOf(decision);
        if (decision == SkewDecision::Reject) {
            run.backRotationStatus = run.rotationStatus;
            recordStatuses(run);
            run.outcome = RecognitionOutcome::TooSkewed;
            return run;
        }
        run.backSkew = measureBackSkew(run.back, back.grey, run.skewDegrees);
        const cv::Point centre = pageCentre(front.grey.size());
        if (decision == SkewDecision::Rotate) {
            run.frontRewritten = turnAndWriteBack(frontPath, *run.skewDegrees, centre, front);
        }
        if (backNeedsTurn(run.backSkew)) {
            run.backRewritten = turnAndWriteBack(backPath, *run.backSkew.degrees, centre, back);
            run.backRotationStatus = rotationStatusOf(SkewDecision::Rotate);
        } else {
            run.backRotationStatus = rotationStatusOf(decideSkew(run.backSkew.degrees));
        }

        const double frontMean = imaging::meanOf(front.grey);
        alignFront(run, front.grey);
        const GroupReading frontReading = readItemGroups(
            run.front, front, frontMean, run.frontOffset, run.numberRead, run.blockStatus);
        readAdmissionGrid(run.front.grid, front, frontMean, frontReading.mode);
        const MarkMode backMode = readBackItems(run, back, imaging::meanOf(back.grey));
        recordStatuses(run);
        run.frontPage = frontReading.mode.page;
        run.backPage = backMode.page;

        const AdmissionGrid& grid = run.front.grid;
        run.reading.zkz = (grid.present && grid.type == 1) ? grid.text : std::string();
        run.reading.answer = formatAnswer(run.front.items, run.back.items);
        run.reading.miss = absentFlag(run.front);
        logReading(run.reading, &log);
        run.outcome = RecognitionOutcome::Read;
    } catch (const std::bad_alloc&) {
        run.outcome = RecognitionOutcome::NoMemory;
    } catch (const cv::Exception&) {
        run.outcome = RecognitionOutcome::Unreadable;
    }
    return run;
}

}  // namespace corvex
