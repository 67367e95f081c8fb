#include "layout.h"

#include "code_drawing.h"
#include "layout_plans.h"
#include "text.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

namespace sheetgen {
namespace {

constexpr int kAnchorSize = 30;
constexpr int kAnchorMargin = 70;

// Option bubbles: printed frames with the letter inside.
constexpr int kBubbleW = 36;
constexpr int kBubbleH = 20;
constexpr int kBubbleGapX = 14;  // wider than the 10-pixel frame search margin
constexpr int kBubbleGapY = 14;  // wider than the 12-pixel frame search margin
constexpr int kRowPitch = 36;
constexpr int kNumberColumn = 30;  // numbers are right-aligned in this column
constexpr int kNumberToBubble = 44;
constexpr int kColumnPitch = kBubbleW + kBubbleGapX;
constexpr int kFrameInk = 50;
constexpr int kLabelInk = 70;
constexpr int kLabelHeight = 11;

// Admission grid.
constexpr int kZkzBubbleW = 32;
constexpr int kZkzBubbleH = 18;
constexpr int kZkzPitchX = 44;
constexpr int kZkzPitchY = 32;
constexpr int kZkzPad = 14;
constexpr int kZkzHeadRow = 34;
constexpr int kZkzWriteRow = 48;

const char* kLetters[] = {"A", "B", "C", "D", "E", "F"};

cv::Mat blankPage() {
    return cv::Mat(kPageHeight, kPageWidth, CV_8UC1, cv::Scalar(255));
}

void drawBubble(cv::Mat& page, const cv::Rect& r, const std::string& label) {
    cv::rectangle(page, r, cv::Scalar(kFrameInk), 2, cv::LINE_8);
    const cv::Mat glyph = renderBubbleLabel(label, kLabelHeight, kLabelInk);
    stamp(page, glyph,
          cv::Point(r.x + (r.width - glyph.cols) / 2, r.y + (r.height - glyph.rows) / 2));
}

// A bracketed letter "[A]" in the same outer box as a bubble: two brackets
// 2 px thick along the box's left and right edges with serifs along its top
// and bottom edges, and a bold letter that covers about half of the inner box
// (inside the brackets' 2 px lines). The serifs reach to within a few pixels
// of the letter, so that a 5 x 5 dilation joins brackets and letter into one
// blob of the box's size: neither a bracket nor the letter alone passes the
// engine's question-number candidate filter, and both recognisers' frame
// search find the box.
void drawBracket(cv::Mat& page, const cv::Rect& r, const std::string& label) {
    const int serif = r.width / 4;  // 9 px for options, 8 for the admission grid
    const cv::Scalar ink(kFrameInk);
    for (int side = 0; side < 2; ++side) {
        const int x = side == 0 ? r.x : r.br().x - 2;
        const int sx = side == 0 ? r.x : r.br().x - serif;
        cv::rectangle(page, cv::Rect(x, r.y, 2, r.height), ink, cv::FILLED);
        cv::rectangle(page, cv::Rect(sx, r.y, serif, 2), ink, cv::FILLED);
        cv::rectangle(page, cv::Rect(sx, r.br().y - 2, serif, 2), ink, cv::FILLED);
    }
    const int height = r.height - 6;  // 14 px for options, 12 for the grid
    const cv::Mat glyph = renderBracketLabel(label, height, r.width / 2 - 2, kFrameInk);
    stamp(page, glyph,
          cv::Point(r.x + (r.width - glyph.cols + 1) / 2, r.y + (r.height - glyph.rows + 1) / 2));
}

void drawOption(cv::Mat& page, const cv::Rect& r, const std::string& label, OptionStyle style) {
    if (style == OptionStyle::Bracket) {
        drawBracket(page, r, label);
    } else {
        drawBubble(page, r, label);
    }
}

// The print of a side as grey layers: `print` in the layout's print colour
// and `black` for the structural marks a dropout scan must see (anchors, page
// code, the admission block's outer frame). For black print both are one image.
struct Layers {
    cv::Mat print;
    cv::Mat black;
};

Layers blankLayers(bool coloured) {
    Layers l;
    l.print = blankPage();
    l.black = coloured ? blankPage() : l.print;
    return l;
}

// Subtractive composition: paper x print ink x black ink, per channel. The
// grey layers' darkness is the ink's coverage, kInk (the darkest print) being
// full cover, spread by the press's dot gain; the black layer multiplies as
// it is. Without the gain a coloured stroke's soft edge would binarise
// thinner than a black one's at a reader's threshold (mean - 40 and the like),
// and thin digits ("1") would break up.
constexpr double kDotGain = 2.0;
cv::Mat composeColour(const Layers& l, PrintColour colour) {
    const cv::Vec3d t = inkTransmittance(colour);
    cv::Mat out(l.print.size(), CV_8UC3);
    for (int y = 0; y < out.rows; ++y) {
        const uchar* p = l.print.ptr<uchar>(y);
        const uchar* b = l.black.ptr<uchar>(y);
        auto* o = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < out.cols; ++x) {
            const double cover = std::min(1.0, kDotGain * (255 - p[x]) / (255.0 - kInk));
            const double k = b[x] / 255.0;
            for (int c = 0; c < 3; ++c) {
                o[x][c] = cv::saturate_cast<uchar>(255.0 * (1.0 - cover * (1.0 - t[c])) * k);
            }
        }
    }
    return out;
}

// Draws a question number with its ink's top-left at `topLeft`; returns the
// number box (ink darker than kInkLevel, grown by 2 px).
cv::Rect drawNumber(cv::Mat& page, int number, cv::Point topLeft) {
    const cv::Mat glyphs = renderQuestionNumber(number);
    stamp(page, glyphs, topLeft);
    cv::Rect ink = inkBox(glyphs);
    ink.x += topLeft.x;
    ink.y += topLeft.y;
    return growBy(ink, 2);
}

GroupGeom drawGroup(cv::Mat& page, const GroupPlan& plan, int index, OptionStyle style) {
    GroupGeom g;
    g.index = index;
    g.layoutCode = plan.layoutCode;
    g.bubble = cv::Size(kBubbleW, kBubbleH);
    for (int q = 0; q < plan.count; ++q) {
        ItemGeom item;
        item.number = plan.firstNumber + q;
        item.type = plan.type;
        const cv::Mat glyphs = renderQuestionNumber(item.number);
        if (plan.layoutCode == 1) {
            const int y = plan.at.y + q * kRowPitch;
            const int bubbleY = y;
            const cv::Point numberAt(plan.at.x + kNumberColumn - glyphs.cols,
                                     bubbleY + (kBubbleH - glyphs.rows) / 2);
            item.numberBox = drawNumber(page, item.number, numberAt);
            for (int o = 0; o < plan.options; ++o) {
                item.options.emplace_back(plan.at.x + kNumberToBubble + o * kColumnPitch, bubbleY,
                                          kBubbleW, kBubbleH);
            }
        } else {
            const int x = plan.at.x + q * kColumnPitch;
            const cv::Point numberAt(x + (kBubbleW - glyphs.cols) / 2, plan.at.y);
            item.numberBox = drawNumber(page, item.number, numberAt);
            const int top = plan.at.y + 32;
            for (int o = 0; o < plan.options; ++o) {
                item.options.emplace_back(x, top + o * (kBubbleH + kBubbleGapY), kBubbleW,
                                          kBubbleH);
            }
        }
        for (std::size_t o = 0; o < item.options.size(); ++o) {
            drawOption(page, item.options[o], kLetters[o], style);
        }
        g.items.push_back(std::move(item));
    }
    return g;
}

AdmissionGeom drawAdmission(cv::Mat& page, cv::Mat& black, int columns, int right, int top,
                            std::vector<PrintedElement>& printed, OptionStyle style) {
    AdmissionGeom a;
    a.columns = columns;
    a.bubble = cv::Size(kZkzBubbleW, kZkzBubbleH);
    const int width = 2 * kZkzPad + columns * kZkzPitchX - (kZkzPitchX - kZkzBubbleW);
    const int gridTop = top + kZkzPad + kZkzHeadRow + kZkzWriteRow + 10;
    const int height = gridTop - top + 10 * kZkzPitchY - (kZkzPitchY - kZkzBubbleH) + kZkzPad;
    a.frame = cv::Rect(right - width, top, width, height);
    cv::rectangle(black, a.frame, cv::Scalar(kInk), 2, cv::LINE_8);

    // Heading, centred in its row.
    const cv::Mat heading = renderText("准 考 证 号", 22);
    stamp(page, heading,
          cv::Point(a.frame.x + (width - heading.cols) / 2,
                    top + kZkzPad + (kZkzHeadRow - 10 - heading.rows) / 2));
    const int writeTop = top + kZkzPad + kZkzHeadRow;
    cv::line(page, cv::Point(a.frame.x, writeTop - 6), cv::Point(a.frame.br().x - 1, writeTop - 6),
             cv::Scalar(kInk), 1);
    a.labelArea = cv::Rect(a.frame.x + 8, writeTop, width - 16, kZkzWriteRow - 4);
    for (int c = 0; c < columns; ++c) {
        const int x = a.frame.x + kZkzPad + c * kZkzPitchX;
        const cv::Rect write(x - 2, writeTop + 2, kZkzBubbleW + 4, kZkzWriteRow - 10);
        cv::rectangle(page, write, cv::Scalar(kFrameInk), 1);
        a.writeBoxes.push_back(write);
        std::vector<cv::Rect> col;
        for (int d = 0; d < 10; ++d) {
            const cv::Rect b(x, gridTop + d * kZkzPitchY, kZkzBubbleW, kZkzBubbleH);
            drawOption(page, b, std::to_string(d), style);
            col.push_back(b);
        }
        a.bubbles.push_back(col);
        a.columnBoxes.emplace_back(x - 4, gridTop - 4, kZkzBubbleW + 8,
                                   col.back().br().y - gridTop + 8);
    }
    cv::line(page, cv::Point(a.frame.x, gridTop - 8), cv::Point(a.frame.br().x - 1, gridTop - 8),
             cv::Scalar(kInk), 1);
    printed.push_back({"admission heading", cv::Rect(a.frame.x, top, width, kZkzHeadRow)});
    return a;
}

void drawAnchors(cv::Mat& page, SideGeom& side) {
    const int far = kPageWidth - kAnchorMargin - kAnchorSize;
    const int low = kPageHeight - kAnchorMargin - kAnchorSize;
    side.anchors = {cv::Rect(kAnchorMargin, kAnchorMargin, kAnchorSize, kAnchorSize),
                    cv::Rect(far, kAnchorMargin, kAnchorSize, kAnchorSize),
                    cv::Rect(kAnchorMargin, low, kAnchorSize, kAnchorSize),
                    cv::Rect(far, low, kAnchorSize, kAnchorSize)};
    for (const auto& a : side.anchors) {
        cv::rectangle(page, a, cv::Scalar(kInk / 2), cv::FILLED);
    }
}

void addText(cv::Mat& page, SideGeom& side, const std::string& text, cv::Point at, int height,
             const std::string& what) {
    side.printed.push_back({what, drawText(page, text, at, height)});
}

void drawAreas(cv::Mat& page, SideGeom& side, const SidePlan& plan) {
    if (!plan.areaHeading.empty()) {
        addText(page, side, plan.areaHeading, plan.areaHeadingAt, 28, "area heading");
    }
    for (const auto& area : plan.areas) {
        cv::rectangle(page, area.box, cv::Scalar(kInk), 2);
        drawText(page, area.label, area.box.tl() + cv::Point(16, 16), 24);
        side.answerAreas.push_back(area.box);
        side.printed.push_back({"answer area", area.box});
    }
}

void drawGroups(cv::Mat& page, SideGeom& side, const SidePlan& plan, OptionStyle style) {
    if (!plan.heading.empty()) {
        addText(page, side, plan.heading, plan.headingAt, 28, "section heading");
    }
    int index = 1;
    for (const auto& g : plan.groups) {
        side.groups.push_back(drawGroup(page, g, index++, style));
    }
}

void drawFooter(cv::Mat& page, SideGeom& side, const std::string& text) {
    const cv::Mat glyphs = renderText(text, 20);
    const cv::Point at((kPageWidth - glyphs.cols) / 2, kPageHeight - 95);
    stamp(page, glyphs, at);
    side.printed.push_back({"footer", cv::Rect(at, glyphs.size())});
}

void drawFront(Layout& layout, const LayoutPlan& plan) {
    Layers layers = blankLayers(layout.coloured());
    cv::Mat& page = layers.print;
    const OptionStyle style = layout.optionStyle;
    SideGeom& side = layout.front;
    drawAnchors(layers.black, side);

    // Title: exam name and subject, centred.
    const cv::Mat line1 = renderText(plan.exam, 34);
    const cv::Mat line2 = renderText(plan.subject + "  答题卡", 44);
    const cv::Point p1((kPageWidth - line1.cols) / 2, 92);
    const cv::Point p2((kPageWidth - line2.cols) / 2, 92 + line1.rows + 16);
    stamp(page, line1, p1);
    stamp(page, line2, p2);
    const cv::Rect titleInk = cv::Rect(p1, line1.size()) | cv::Rect(p2, line2.size());
    side.titleImage = growBy(titleInk, 6);
    side.title = growBy(titleInk, 24);

    // Page code near the top-left corner, well away from the anchor.
    const int module = 4;
    const int quiet = 4;
    const cv::Mat qr = drawQrCode(plan.paperCode, module, quiet);
    const cv::Point qrAt(126, 256);
    placeCode(layers.black, qr, qrAt);
    side.pageCodeArea = cv::Rect(qrAt, qr.size());
    // The symbol inset by one pixel: the decoder's corners lie about a pixel
    // inside the symbol's edge, and a box wider than the measured top edge
    // would make the engine shrink the clean sheet horizontally.
    side.pageCode = cv::Rect(qrAt.x + module * quiet + 1, qrAt.y + module * quiet + 1,
                             qr.cols - 2 * module * quiet - 2, qr.rows - 2 * module * quiet - 2);

    // Student details.
    const int infoX = 300;
    auto field = [&](const std::string& label, cv::Point at, int lineLength) {
        const cv::Rect r = drawText(page, label, at, 26);
        cv::line(page, cv::Point(r.br().x + 6, r.br().y + 2),
                 cv::Point(r.br().x + 6 + lineLength, r.br().y + 2), cv::Scalar(kInk), 1);
        side.printed.push_back(
            {"student field", cv::Rect(r.x, r.y, r.width + 6 + lineLength, r.height + 4)});
    };
    field("姓名", cv::Point(infoX, 262), 220);
    field("班级", cv::Point(infoX + 330, 262), 180);
    field("考场", cv::Point(infoX, 318), 220);
    field("座号", cv::Point(infoX + 330, 318), 180);

    // Notes with fill examples.
    const cv::Rect notes(130, 400, 810, 236);
    cv::rectangle(page, notes, cv::Scalar(kInk), 1);
    side.printed.push_back({"notes", notes});
    drawText(page, "注意事项", cv::Point(notes.x + 16, notes.y + 14), 24);
    const char* lines[] = {
        "1. 答题前，考生先将自己的姓名、班级、考场、座号填写清楚，并认真核对条形码。",
        "2. 选择题必须使用2B铅笔填涂；非选择题必须使用0.5毫米黑色签字笔书写。",
        "3. 请按照题号顺序在各题目的答题区域内作答，超出答题区域书写的答案无效。",
        "4. 保持卡面清洁，不要折叠、不要弄破。",
    };
    int y = notes.y + 52;
    for (const char* l : lines) {
        drawText(page, l, cv::Point(notes.x + 16, y), 19);
        y += 30;
    }
    const int exampleY = notes.y + notes.height - 40;
    drawText(page, "正确填涂", cv::Point(notes.x + 16, exampleY), 19);
    const cv::Rect good(notes.x + 110, exampleY - 2, kBubbleW, kBubbleH);
    if (style == OptionStyle::Bracket) {
        drawBracket(page, good, "A");
    } else {
        cv::rectangle(page, good, cv::Scalar(kFrameInk), 2);
    }
    cv::rectangle(page, growBy(good, -1), cv::Scalar(60), cv::FILLED);
    drawText(page, "错误填涂", cv::Point(notes.x + 190, exampleY), 19);
    for (int k = 0; k < 3; ++k) {
        const cv::Rect bad(notes.x + 284 + k * 50, exampleY - 2, kBubbleW, kBubbleH);
        drawOption(page, bad, kLetters[k], style);
        const cv::Point c = (bad.tl() + bad.br()) / 2;
        if (k == 0) {
            cv::line(page, c + cv::Point(-8, 0), c + cv::Point(-2, 7), cv::Scalar(60), 2);
            cv::line(page, c + cv::Point(-2, 7), c + cv::Point(10, -9), cv::Scalar(60), 2);
        } else if (k == 1) {
            cv::line(page, c + cv::Point(-9, -7), c + cv::Point(9, 7), cv::Scalar(60), 2);
            cv::line(page, c + cv::Point(-9, 7), c + cv::Point(9, -7), cv::Scalar(60), 2);
        } else {
            cv::circle(page, c, 8, cv::Scalar(60), 2);
        }
    }

    // Absent and breach boxes, filled by the invigilator.
    const int markY = 676;
    const cv::Rect absentLabel = drawText(page, "缺考", cv::Point(130, markY), 24);
    side.absent = cv::Rect(absentLabel.br().x + 30, markY, 40, 22);
    cv::rectangle(page, side.absent, cv::Scalar(kFrameInk), 2);
    const cv::Rect breachLabel =
        drawText(page, "违纪", cv::Point(side.absent.br().x + 60, markY), 24);
    side.breach = cv::Rect(breachLabel.br().x + 30, markY, 40, 22);
    cv::rectangle(page, side.breach, cv::Scalar(kFrameInk), 2);
    const cv::Rect note =
        drawText(page, "（由监考员填涂）", cv::Point(side.breach.br().x + 30, markY + 2), 19);
    side.printed.push_back({"absent label", absentLabel});
    side.printed.push_back({"breach label", breachLabel});
    side.printed.push_back({"absent note", note});

    side.admission = drawAdmission(page, layers.black, plan.admissionColumns, kPageWidth - 124, 260,
                                   side.printed, style);

    drawGroups(page, side, plan.front, style);
    drawAreas(page, side, plan.front);
    drawFooter(page, side, "第 1 页（共 2 页）");
    side.printed.push_back({"title", titleInk});
    if (layout.coloured()) {
        layout.colourFront = composeColour(layers, layout.printColour);
        cv::cvtColor(layout.colourFront, layout.blankFront, cv::COLOR_BGR2GRAY);
    } else {
        layout.blankFront = page;
    }
}

void drawBack(Layout& layout, const LayoutPlan& plan) {
    Layers layers = blankLayers(layout.coloured());
    cv::Mat& page = layers.print;
    SideGeom& side = layout.back;
    drawAnchors(layers.black, side);
    const cv::Mat header = renderText(plan.subject + "  答题卡（背面）", 24);
    const cv::Point headerAt((kPageWidth - header.cols) / 2, 96);
    stamp(page, header, headerAt);
    side.printed.push_back({"back header", cv::Rect(headerAt, header.size())});
    drawGroups(page, side, plan.back, layout.optionStyle);
    drawAreas(page, side, plan.back);
    drawFooter(page, side, "第 2 页（共 2 页）");
    if (layout.coloured()) {
        layout.colourBack = composeColour(layers, layout.printColour);
        cv::cvtColor(layout.colourBack, layout.blankBack, cv::COLOR_BGR2GRAY);
    } else {
        layout.blankBack = page;
    }
}

}  // namespace

cv::Rect growBy(const cv::Rect& r, int d) {
    return cv::Rect(r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d);
}

cv::Rect GroupGeom::bounds() const {
    cv::Rect r;
    for (const auto& item : items) {
        r = r.empty() ? item.numberBox : (r | item.numberBox);
        for (const auto& o : item.options) {
            r |= o;
        }
    }
    return r;
}

cv::Rect GroupGeom::optionExtent() const {
    cv::Rect r;
    for (const auto& item : items) {
        for (const auto& o : item.options) {
            r = r.empty() ? o : (r | o);
        }
    }
    return r;
}

int Layout::questionCount() const {
    int n = 0;
    for (const SideGeom* s : {&front, &back}) {
        for (const auto& g : s->groups) {
            n += static_cast<int>(g.items.size());
        }
    }
    return n;
}

const char* printColourName(PrintColour colour) {
    switch (colour) {
        case PrintColour::Black:
            return "black";
        case PrintColour::Red:
            return "red";
        case PrintColour::BlueGreen:
            return "blue-green";
    }
    return "black";
}

std::optional<PrintColour> printColourFromName(const std::string& name) {
    for (PrintColour c : {PrintColour::Black, PrintColour::Red, PrintColour::BlueGreen}) {
        if (name == printColourName(c)) {
            return c;
        }
    }
    return std::nullopt;
}

const char* optionStyleName(OptionStyle style) {
    return style == OptionStyle::Bracket ? "bracket" : "bubble";
}

std::optional<OptionStyle> optionStyleFromName(const std::string& name) {
    for (OptionStyle s : {OptionStyle::Bubble, OptionStyle::Bracket}) {
        if (name == optionStyleName(s)) {
            return s;
        }
    }
    return std::nullopt;
}

cv::Vec3d inkTransmittance(PrintColour colour) {
    switch (colour) {
        case PrintColour::Black:
            return {0.0, 0.0, 0.0};
        case PrintColour::Red:
            // Red dropout ink: passes red, absorbs most green and blue. Its
            // standard grey at full cover is 0.49 of the paper's; scanned,
            // with the blur of thin strokes, the print lands at grey ~150-165.
            return {0.33, 0.28, 0.98};
        case PrintColour::BlueGreen:
            // Blue-green dropout ink: passes blue, half the green, absorbs
            // red. Standard grey at full cover 0.49 of the paper's.
            return {0.95, 0.55, 0.20};
    }
    return {0.0, 0.0, 0.0};
}

Layout builtInLayout(int id) {
    return builtInLayout(id, LayoutStyle{});
}

Layout builtInLayout(int id, const LayoutStyle& style) {
    const LayoutPlan plan = layoutPlan(id);
    Layout layout;
    layout.printColour = style.printColour.value_or(plan.printColour);
    layout.optionStyle = style.optionStyle.value_or(plan.optionStyle);
    layout.id = plan.id;
    layout.name = plan.name;
    layout.exam = plan.exam;
    layout.subject = plan.subject;
    layout.paperCode = plan.paperCode;
    layout.codeLabelRate = plan.codeLabelRate;
    drawFront(layout, plan);
    drawBack(layout, plan);
    return layout;
}

}  // namespace sheetgen
