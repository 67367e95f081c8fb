// The work record of one recognition call: two side records with fixed-capacity
// tables, the status code and the status message. Built zero-filled per call.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace bubblis {

inline constexpr int kMaxTitles = 5;
inline constexpr int kMaxAnchors = 10;
inline constexpr int kMaxColumns = 16;
inline constexpr int kMaxColumnBubbles = 10;
inline constexpr int kMaxGroups = 10;
inline constexpr int kMaxItems = 100;
inline constexpr int kMaxOptions = 10;
inline constexpr int kMaxSubjects = 18;
inline constexpr int kMaxTitlePath = 99;
inline constexpr int kGridTextCapacity = 19;
inline constexpr int kCodeTextCapacity = 103;

// A text of at most N bytes; longer assignments are cut to N.
template <std::size_t N>
class FixedText {
  public:
    void assign(std::string_view text) {
        length_ = text.size() < N ? text.size() : N;
        std::memcpy(bytes_.data(), text.data(), length_);
    }
    void clear() { length_ = 0; }
    bool push(char c) {
        if (length_ >= N) {
            return false;
        }
        bytes_[length_++] = c;
        return true;
    }
    std::string_view view() const { return {bytes_.data(), length_}; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }

  private:
    std::array<char, N> bytes_{};
    std::size_t length_ = 0;
};

// x and y are kept as floating point and truncated wherever pixels are addressed.
struct Box {
    double x = 0.0;
    double y = 0.0;
    int w = 0;
    int h = 0;
};

struct Corner {
    int x = 0;
    int y = 0;
};

struct Title {
    bool hasImage = false;
    Box box;
    FixedText<kMaxTitlePath> imagePath;
    float score = 0.0f;
};

struct Anchor {
    double x = 0.0;
    double y = 0.0;
    int w = 0;
    int h = 0;
};

// The absent mark and the breach mark.
struct SingleMark {
    bool present = false;
    Box box;
    int style = 0;
    FixedText<1> text;
};

struct AdmissionColumn {
    Box box;
    int bubbleW = 0;
    int bubbleH = 0;
    int style = 0;
    int bubbleCount = 0;
    std::array<Corner, kMaxColumnBubbles> corners{};
};

struct AdmissionBlock {
    int type = 0;
    int columns = 0;
    int bubbleType = 0;
    Box box;
    std::array<AdmissionColumn, kMaxColumns> column{};
    FixedText<kGridTextCapacity> gridText;
    int expectedLength = 0;
    FixedText<kCodeTextCapacity> codeText;
};

struct Item {
    Box box;
    int type = 0;
    int optionW = 0;
    int optionH = 0;
    int style = 0;
    int optionCount = 0;
    std::array<Corner, kMaxOptions> corners{};
    FixedText<kMaxOptions> text;
};

struct Group {
    int number = 0;
    Box box;
    int itemCount = 0;
    std::array<Item, kMaxItems> items{};
};

struct SubjectRegion {
    int number = 0;
    Box box;
};

struct SideRecord {
    int titleCount = 0;
    std::array<Title, kMaxTitles> titles{};
    int anchorCount = 0;
    std::array<Anchor, kMaxAnchors> anchors{};
    SingleMark absent;
    SingleMark breach;
    AdmissionBlock admission;
    int groupCount = 0;
    std::array<Group, kMaxGroups> groups{};
    int subjectCount = 0;
    std::array<SubjectRegion, kMaxSubjects> subjects{};
};

inline constexpr std::string_view kMessageNormal = "正常";
inline constexpr std::string_view kMessageImageUnreadable = "读取图像文件失败";
inline constexpr std::string_view kMessageTooSkewed = "试卷过于倾斜，重扫描";
inline constexpr std::string_view kMessageTitleMissing = "找不到科目模板,需要人工确定";
inline constexpr std::string_view kMessageAdmissionFailed = "准考证区域异常";

struct WorkRecord {
    std::array<SideRecord, 2> sides{};
    int status = 1;
    std::string message{kMessageNormal};

    void fail(std::string_view why) {
        status = 2;
        message = why;
    }
};

}  // namespace bubblis
