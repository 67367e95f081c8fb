#include "recognize_pipeline.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <new>
#include <vector>

#include "absent_mark.h"
#include "alignment.h"
#include "group_location.h"
#include "mark_reading.h"
#include "template_document.h"

namespace corvex {

namespace {

constexpr int kGroupCount = 15;
constexpr int kMaxBlockOffset = 200;

// The pages of a sheet as grey images, decoded once and shared by the stages.
struct Pages {
    cv::Mat front;
    cv::Mat back;
};

// True when `path` is a JPEG file of one colour component (a grey scan), read
// from its frame header; false for anything else.
bool isGreyJpeg(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char head[2] = {};
    if (!file.read(reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8) {
        return false;
    }
    // A header has a few dozen segments before its frame.
    for (int segment = 0; segment < 256; ++segment) {
        unsigned char marker[4] = {};
        if (!file.read(reinterpret_cast<char*>(marker), 2) || marker[0] != 0xFF) {
            return false;
        }
        const unsigned char kind = marker[1];
        if (kind == 0xFF || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
            if (kind == 0xFF) {
                file.seekg(-1, std::ios::cur);  // a fill byte before the marker
            }
            continue;
        }
        if (kind == 0xD9 || kind == 0xDA) {
            return false;
        }
        if (!file.read(reinterpret_cast<char*>(marker + 2), 2)) {
            return false;
        }
        const int length = marker[2] << 8 | marker[3];
        const bool frame =
            kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            unsigned char header[6] = {};
            return length >= 8 && file.read(reinterpret_cast<char*>(header), 6) && header[5] == 1;
        }
        if (length < 2) {
            return false;
        }
        file.seekg(length - 2, std::ios::cur);
    }
    return false;
}

// Turns one page by `degrees` about `centre` and writes it back over its
// file; `grey` continues from the turned image. Only the file of a page that
// is turned is rewritten. A grey scan is turned from the grey page already
// decoded (the same pixels as a colour decoding's, a third of the work); any
// other file is decoded in colour and written back in colour.
bool turnAndWriteBack(const std::string& path, double degrees, cv::Point centre, cv::Mat& grey) {
    const cv::Point2f pivot(static_cast<float>(centre.x), static_cast<float>(centre.y));
    if (isGreyJpeg(path)) {
        grey = imaging::rotateKeepingSize(grey, pivot, degrees);
        return imaging::writeImageAtomically(path, grey);
    }
    cv::Mat colour = imaging::loadColour(path);
    if (colour.empty()) {
        colour = grey;
    }
    const cv::Mat turned = imaging::rotateKeepingSize(colour, pivot, degrees);
    const bool written = imaging::writeImageAtomically(path, turned);
    grey = imaging::toGrey(turned);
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
// out of the reading.
void readBackItems(RecognitionRun& run, const cv::Mat& grey, double pageMean) {
    const BrightnessClass brightness = brightnessClassOf(pageMean);
    std::vector<ItemRecord> read;
    auto groups = groupsOf(run.back.items);
    for (const std::vector<ItemRecord>& group : groups) {
        if (group.empty()) {
            continue;
        }
        GroupLocation location = locateGroup(group, grey, searchWindow(group, {0, 0}, false));
        if (!location.located) {
            continue;  // a back group that is not found is left out of the reading
        }
        for (ItemRecord& item : location.items) {
            readItem(grey, item, brightness);
            read.push_back(std::move(item));
        }
    }
    run.back.items = std::move(read);
    run.back.itemCount = static_cast<int>(run.back.items.size());
}

// Scale, block offset and the admission number of the front side.
void alignFront(RecognitionRun& run, const cv::Mat& grey, double pageMean) {
    AdmissionGrid& grid = run.front.grid;
    run.scaleStatus = scaleAndPlaceGrid(run.front, grey, run.frontOffset, run.blockStatus);
    if (grid.present && grid.type == 1) {
        readAdmissionNumber(grey, grid, pageMean);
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

std::optional<cv::Point> readItemGroups(SideRecord& side, const cv::Mat& grey, double pageMean,
                                        cv::Point offset, bool tightWindows, int& blockStatus) {
    const BrightnessClass brightness = brightnessClassOf(pageMean);
    std::optional<cv::Point> displacement;
    std::vector<ItemRecord> read;
    const auto groups = groupsOf(side.items);
    for (int g = 0; g < kGroupCount; ++g) {
        const std::vector<ItemRecord>& group = groups[static_cast<std::size_t>(g)];
        if (group.empty()) {
            continue;
        }
        const cv::Rect window = searchWindow(group, offset, tightWindows);
        GroupLocation location = locateGroup(group, grey, window);
        std::vector<ItemRecord> placed;
        if (location.located) {
            placed = std::move(location.items);
            displacement = meanDisplacement(group, placed);
        } else {
            if (blockStatus == 2) {
                blockStatus = 1;
            }
            placed = placeByOffset(group, offset);
            displacement = offset;
        }
        if (g == 0) {
            positionAbsentMarks(side, offset);
            readAbsentMarks(side, grey, pageMean);
        }
        for (ItemRecord& item : placed) {
            readItem(grey, item, brightness);
            read.push_back(std::move(item));
        }
    }
    side.items = std::move(read);
    side.itemCount = static_cast<int>(side.items.size());
    return displacement;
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

        Pages pages{imaging::loadGrey(frontPath), imaging::loadGrey(backPath)};
        if (pages.front.empty() || pages.back.empty()) {
            run.outcome = RecognitionOutcome::Unreadable;
            return run;
        }

        run.skewDegrees = measureSkew(run.front, pages.front);
        const SkewDecision decision = decideSkew(run.skewDegrees);
        run.rotationStatus = rotationStatusOf(decision);
        if (decision == SkewDecision::Reject) {
            run.backRotationStatus = run.rotationStatus;
            recordStatuses(run);
            run.outcome = RecognitionOutcome::TooSkewed;
            return run;
        }
        run.backSkew = measureBackSkew(run.back, pages.back, run.skewDegrees);
        const cv::Point centre = pageCentre(pages.front.size());
        if (decision == SkewDecision::Rotate) {
            run.frontRewritten = turnAndWriteBack(frontPath, *run.skewDegrees, centre, pages.front);
        }
        if (backNeedsTurn(run.backSkew)) {
            run.backRewritten =
                turnAndWriteBack(backPath, *run.backSkew.degrees, centre, pages.back);
            run.backRotationStatus = rotationStatusOf(SkewDecision::Rotate);
        } else {
            run.backRotationStatus = rotationStatusOf(decideSkew(run.backSkew.degrees));
        }

        const double frontMean = imaging::meanOf(pages.front);
        alignFront(run, pages.front, frontMean);
        readItemGroups(run.front, pages.front, frontMean, run.frontOffset, run.numberRead,
                       run.blockStatus);
        readBackItems(run, pages.back, imaging::meanOf(pages.back));
        recordStatuses(run);
        run.frontPage = pages.front;
        run.backPage = pages.back;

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
