/*
 * Runs the older binary-template recognition of one side. The template structure is turned into a
 * SideRecord and recognised by the frame box from the template. The read run is then copied into
 * the caller's result structure. sideFromFenvexPaper fills `kept` and writeFenvexResult reads it,
 * so one PaperLists instance must serve the whole call.
 */
#include "fenvex_paper.h"

#include <cmath>

namespace corvex {

SideRecord sideFromFenvexPaper(const FenvexPaper& paper, PaperLists& kept) {
    SideRecord side;
    const cv::Rect block(paper.blockX, paper.blockY, paper.blockWidth, paper.blockHeight);
    // The template's block rectangle is passed as both of readSharedFields' boxes.
    readSharedFields(paper, block, block, side, kept);
    return side;
}

void writeFenvexResult(const FenvexPaper& paper, const PaperLists& kept, const PaperRun& run,
                       FenvexPaper& result) {
    const SideRecord& side = run.side;
    result.side = paper.side;
    result.frameX = paper.frameX;
    result.frameY = paper.frameY;
    result.frameWidth = paper.frameWidth;
    result.frameHeight = paper.frameHeight;
    result.frameOffsetX = run.frameOffset.x;
    result.frameOffsetY = run.frameOffset.y;
    // Stored in hundredths of a degree, rounded: 1.236 degrees becomes 124.
    result.frameAngle = static_cast<int32_t>(std::lround(run.frameDegrees * 100.0));
    result.frameStatus = run.frameFound ? 2 : 1;

    result.absentCount = writeMarks(side.absentMarks, kept, result.absentMarks);

    result.admissionType = paper.admissionType;
    const AdmissionGrid& grid = side.grid;
    // Admission type 1 takes the bubbled grid's text and writes its layout; any other type takes
    // the text read from the code.
    const std::string& text = paper.admissionType == 1 ? grid.text : run.codeText;
    if (paper.admissionType == 1) {
        writeGridLayout(paper, grid, kept, result);
    }
    result.admissionLength =
        copyTextWithoutZero(text, result.admissionText, CORVEX_PAPER_TEXT_BYTES);
    result.admissionState = grid.state;
    result.blockX = grid.box.x;
    result.blockY = grid.box.y;
    result.blockWidth = grid.box.width;
    result.blockHeight = grid.box.height;

    result.itemCount = writeItems(side.items, kept, result.items);
    result.blockStatus = run.blockStatus;
    result.groupOffsetX = run.groupDisplacement.x;
    result.groupOffsetY = run.groupDisplacement.y;
}

int recognizeFenvexPaperInto(const char* imagePath, const FenvexPaper& paper, FenvexPaper* result) {
    if (imagePath == nullptr || result == nullptr) {
        return 0;
    }
    PaperLists kept;
    SideRecord side = sideFromFenvexPaper(paper, kept);
    const cv::Rect frameBox(paper.frameX, paper.frameY, paper.frameWidth, paper.frameHeight);
    const PaperRun run = recognizeSideByFrame(imagePath, std::move(side), frameBox);
    // Any other outcome returns 0 before result is touched.
    if (run.outcome != PaperOutcome::Read) {
        return 0;
    }
    writeFenvexResult(paper, kept, run, *result);
    return 1;
}

}  // namespace corvex
