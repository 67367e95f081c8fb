#include "paper_struct_corvex.h"

#include <algorithm>

namespace corvex {

SideRecord sideFromPaper(const CorvexPaper& paper, PaperLists& kept) {
    SideRecord side;
    side.pageCodeBox =
        cv::Rect(paper.pageCodeX, paper.pageCodeY, paper.pageCodeWidth, paper.pageCodeHeight);
    side.anchorCorners = pointsFromElements(paper.anchorCorners, paper.anchorCount);
    side.anchorCount = static_cast<int>(side.anchorCorners.size());
    side.anchorWidth = paper.anchorWidth;
    side.anchorHeight = paper.anchorHeight;
    readSharedFields(paper, cv::Rect(paper.workX, paper.workY, paper.workWidth, paper.workHeight),
                     cv::Rect(paper.blockX, paper.blockY, paper.blockWidth, paper.blockHeight),
                     side, kept);
    return side;
}

void writePaperResult(const CorvexPaper& paper, const PaperLists& kept, const PaperRun& run,
                      CorvexPaper& result) {
    const SideRecord& side = run.side;
    result.groupOffsetX = run.groupDisplacement.x;
    result.groupOffsetY = run.groupDisplacement.y;
    result.side = paper.side;
    result.pageCodeX = paper.pageCodeX;
    result.pageCodeY = paper.pageCodeY;
    result.pageCodeWidth = paper.pageCodeWidth;
    result.pageCodeHeight = paper.pageCodeHeight;
    result.flags28 = paper.flags28;
    std::copy(std::begin(paper.extra), std::end(paper.extra), std::begin(result.extra));

    result.absentCount = writeMarks(side.absentMarks, kept, result.absentMarks);

    result.admissionType = paper.admissionType;
    const AdmissionGrid& grid = side.grid;
    if (paper.admissionType == 1) {
        writeGridLayout(paper, grid, kept, result);
        copyTextWithoutZero(grid.text, result.gridText, CORVEX_PAPER_TEXT_BYTES);
        result.workX = grid.box.x;
        result.workY = grid.box.y;
        result.workWidth = grid.box.width;
        result.workHeight = grid.box.height;
    } else {
        result.blockX = paper.blockX;
        result.blockY = paper.blockY;
        result.blockWidth = paper.blockWidth;
        result.blockHeight = paper.blockHeight;
        result.admissionState = paper.admissionState;
        if (run.codeFound) {
            result.codeLength =
                copyTextWithoutZero(run.codeText, result.codeText, CORVEX_PAPER_TEXT_BYTES);
            result.admissionState = 2;
        }
    }

    result.itemCount = writeItems(side.items, kept, result.items);
    result.rotationStatus = run.rotationStatus;
    result.scaleStatus = run.scaleStatus;
    result.blockStatus = run.blockStatus;
}

int recognizePaperInto(const char* imagePath, const CorvexPaper& paper, CorvexPaper* result,
                       PaperVariant variant) {
    if (imagePath == nullptr || result == nullptr) {
        return 0;
    }
    PaperLists kept;
    SideRecord side = sideFromPaper(paper, kept);
    const PaperRun run = variant == PaperVariant::Anchors
                             ? recognizeSideByAnchors(imagePath, std::move(side))
                             : recognizeSide(imagePath, std::move(side));
    if (run.outcome != PaperOutcome::Read) {
        return 0;
    }
    writePaperResult(paper, kept, run, *result);
    return 1;
}

}  // namespace corvex
