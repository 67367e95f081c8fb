#include "recognition.h"

#include "admission.h"
#include "alignment.h"
#include "marks.h"
#include "regions.h"

#include "imaging/image_io.h"
#include "imaging/option_levels.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace bubblis {

namespace {

cv::Mat loadPage(const std::string& path, PageDecoding decoding) {
    if (decoding == PageDecoding::Colour) {
        const cv::Mat colour = imaging::loadColour(path);
        return colour.empty() ? colour : imaging::toGrey(colour).clone();
    }
    return imaging::loadGrey(path);
}

bool shouldProcess(const SideRecord& side, const std::string& path) {
    return (side.groupCount > 0 || side.admission.type != 0) && !path.empty();
}

enum class SideOutcome { Finished, Stopped };

// Whether the side's print is light; options printed in a colour that the
// grey of the page turns into a mid grey. Black print never is.
bool lightPrint(const SideRecord& side, const Page& page) {
    std::vector<imaging::OptionBox> options = sideOptionBoxes(side);
    if (options.empty()) {
        return false;
    }
    cv::Rect bounds = options.front().box;
    for (const imaging::OptionBox& option : options) {
        bounds |= option.box;
    }
    const cv::Rect region = clipToImage(bounds, page.size());
    if (region.empty()) {
        return false;
    }
    for (imaging::OptionBox& option : options) {
        option.box -= region.tl();
    }
    return imaging::isLightPrint(page.view(region), options);
}

SideOutcome recogniseSide(WorkRecord& record, int sideIndex, const std::string& path,
                          PageDecoding decoding, MarkObserver* observer) {
    SideRecord& side = record.sides[sideIndex];
    const cv::Mat grey = loadPage(path, decoding);
    if (grey.empty()) {
        record.fail(kMessageImageUnreadable);
        return SideOutcome::Stopped;
    }
    const int threshold = static_cast<int>(cv::mean(grey)[0] - 48.0);

    const AlignmentOutcome anchors = findAnchors(side, grey, threshold);
    if (!anchors.allFound) {
        record.fail(kMessageTooSkewed);
        return SideOutcome::Stopped;
    }
    Page page(grey);
    straighten(page, anchors);

    for (int t = 0; t < side.titleCount; ++t) {
        if (side.titles[t].hasImage && !matchTitle(side.titles[t], page)) {
            record.fail(kMessageTitleMissing);
        }
    }
    // Black print reads by the designed rules; a light (coloured) print
    // against its own blank options on the page's grey, in a grey and in a
    // colour scan alike: the options' blank print is measured on the sheet,
    // so the print needs no dropping, and a colour file is not decoded a
    // second time for it.
    const bool relative = lightPrint(side, page);
    MarkObserver* frontObserver = sideIndex == 0 ? observer : nullptr;

    if (side.admission.type != 0 &&
        !readAdmission(side, page, frontObserver, relative ? &page : nullptr)) {
        record.fail(kMessageAdmissionFailed);
    }
    if (relative) {
        readGroupsRelative(side, page, observer, sideIndex);
    } else {
        for (int g = side.groupCount - 1; g >= 0; --g) {
            if (side.groups[g].itemCount > 0) {
                readGroup(side, g, page, observer, sideIndex);
            }
        }
    }
    side.breach.text.assign("0");
    for (SingleMark* mark : {&side.absent, &side.breach}) {
        if (!mark->present) {
            continue;
        }
        if (relative) {
            readSingleMarkRelative(*mark, page);
        } else {
            readSingleMark(side, *mark, page);
        }
    }
    if (observer != nullptr) {
        observer->read(sideIndex, side, page);
    }
    return SideOutcome::Finished;
}

}  // namespace

bool matchTitle(Title& title, const Page& page) {
    const cv::Mat image = imaging::loadGrey(std::string(title.imagePath.view()));
    if (image.empty()) {
        return false;
    }
    const cv::Rect box = clipToImage(
        {static_cast<int>(title.box.x), static_cast<int>(title.box.y), title.box.w, title.box.h},
        page.size());
    // A template larger than the title box cannot be placed in it: no match.
    if (box.empty() || image.cols > box.width || image.rows > box.height) {
        title.score = 0.0f;
        return true;
    }
    cv::Mat scores;
    cv::matchTemplate(page.view(box), image, scores, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(scores, nullptr, &best);
    title.score = std::isfinite(best) ? static_cast<float>(best) : 0.0f;
    return true;
}

void recogniseSides(WorkRecord& record, const std::string& frontPath, const std::string& backPath,
                    PageDecoding decoding, MarkObserver* observer) {
    const std::string* paths[2] = {&frontPath, &backPath};
    for (int s = 0; s < 2; ++s) {
        SideRecord& side = record.sides[s];
        if (!shouldProcess(side, *paths[s])) {
            continue;
        }
        if (recogniseSide(record, s, *paths[s], decoding, observer) == SideOutcome::Stopped) {
            return;
        }
    }
}

}  // namespace bubblis
