/*
 * Turns the template JSON into a TemplateResult. parseTemplate parses the text with cJSON and
 * hands the tree to TemplateReader, whose readDocument walks s_Infos and fills the front record
 * from entry 0 and the back record from each later entry, through readSide, readAdmissionBlock and
 * readGroup. Keys are written to the trace log as they are read, so the log stops at the first
 * fault. A fault is thrown as TemplateFault and caught only in parseTemplate, which then replaces
 * the whole result, so partly filled sides never leave it. Template numbers pass through bounded,
 * and the text values pass through the grammar parsers at the end of the file.
 */
#include "template_document.h"

#include <imaging/json_util.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace corvex {

namespace {

// Each admission-grid column must hold exactly this many bubble points, and the grid's row count
// is set to it.
constexpr int kGridRows = 10;
// sub_Index must lie in 1..kMaxGroups; items keep it zero-based, so groupIndex runs from 0 to 14.
constexpr int kMaxGroups = 15;

// Template numbers far beyond any page are held at this bound, so that the
// position and box arithmetic of the recognition stages cannot overflow; such
// boxes stay off the page.
constexpr int kCoordinateLimit = 1 << 24;

// With the limit at 2^24 = 16777216, a width of 2^30 is held at 16777216 and -2^30 at -16777216;
// smaller values pass unchanged.
int bounded(int value) {
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

cv::Point bounded(cv::Point point) {
    return {bounded(point.x), bounded(point.y)};
}

cv::Rect bounded(cv::Rect rect) {
    return {bounded(rect.x), bounded(rect.y), bounded(rect.width), bounded(rect.height)};
}

// Clamps every element in place through the matching overload, so it serves both point and
// rectangle lists.
template <typename T>
std::vector<T> bounded(std::vector<T> values) {
    for (T& value : values) {
        value = bounded(value);
    }
    return values;
}

// Passes the length explicitly because a piece cut from a string_view is not zero-terminated.
int toInt(std::string_view piece) {
    return imaging::leadingInteger(piece.data(), piece.size());
}

// Splits `text` at the first `separator`: the part before it (all of `text`
// when there is none) goes to `head`, the rest after it (empty when there is
// none) is returned.
std::string_view splitAt(std::string_view text, char separator, std::string_view& head) {
    // Example: for "10,20&30,40" and ',' the head becomes "10" and "20&30,40" is returned; both
    // views point into `text`, so they live only as long as it does.
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        head = text;
        return {};
    }
    head = text.substr(0, at);
    return text.substr(at + 1);
}

// Carries the "where: what" message that parseTemplate copies into TemplateResult::error.
struct TemplateFault {
    std::string message;
};

// Reads the template tree into side records, logging each key as it goes.
// Faults are thrown as TemplateFault and caught by parseTemplate.
class TemplateReader {
  public:
    // `log` may be null; every log helper checks it before use.
    explicit TemplateReader(const TraceLog* log) : log_(log) {}

    // The four h_ keys are required but only logged; they fill nothing in the result.
    void readDocument(const cJSON* root, TemplateResult& result) {
        if (!cJSON_IsObject(root)) {
            throw TemplateFault{"the template is not a JSON object"};
        }
        const std::string where = "template";
        logged(root, "h_PID", where);
        logged(root, "h_PName_1", where);
        logged(root, "h_PName_2", where);
        logged(root, "h_PName_R2", where);

        // Without s_Infos both sides keep their defaults and the status stays Ok.
        const cJSON* sides = optionalOfType(root, "s_Infos", where, cJSON_Array, "an array");
        if (sides == nullptr) {
            return;
        }
        logInt("s_Infos count", cJSON_GetArraySize(sides));
        int index = 0;
        // Entry 0 fills the front; each later entry is read into the same back record, so its
        // scalar fields end with the last entry while its absentMarks and items accumulate.
        for (const cJSON* side = sides->child; side != nullptr; side = side->next, ++index) {
            const std::string sideWhere = "s_Infos[" + std::to_string(index) + "]";
            requireObject(side, sideWhere);
            readSide(side, index == 0 ? result.front : result.back, sideWhere);
        }
    }

  private:
    // Never returns: the throw unwinds to parseTemplate.
    [[noreturn]] static void fault(const std::string& where, const std::string& what) {
        throw TemplateFault{where + ": " + what};
    }

    static const cJSON* require(const cJSON* object, const char* key, const std::string& where) {
        const cJSON* value = imaging::findMember(object, key);
        if (value == nullptr) {
            fault(where, std::string(key) + " is missing");
        }
        return value;
    }

    static void requireObject(const cJSON* value, const std::string& where) {
        if (!cJSON_IsObject(value)) {
            fault(where, "is not an object");
        }
    }

    // Masks the low byte so that cJSON's flag bits above it (the reference and constant-string
    // markers) do not spoil the comparison with the plain type constant.
    static const cJSON* ofType(const cJSON* value, const char* key, const std::string& where,
                               int type, const char* typeName) {
        if ((value->type & 0xFF) != type) {
            fault(where, std::string(key) + " is not " + typeName);
        }
        return value;
    }

    // A missing key gives null, but a present key of the wrong type is still a fault.
    static const cJSON* optionalOfType(const cJSON* object, const char* key,
                                       const std::string& where, int type, const char* typeName) {
        const cJSON* value = imaging::findMember(object, key);
        return value == nullptr ? nullptr : ofType(value, key, where, type, typeName);
    }

    static const cJSON* requiredOfType(const cJSON* object, const char* key,
                                       const std::string& where, int type, const char* typeName) {
        return ofType(require(object, key, where), key, where, type, typeName);
    }

    // Checks enabled() first so the JSON is not printed when nothing would be written; logInt
    // leaves that check to intLine.
    void logText(const char* key, const cJSON* value) const {
        if (log_ != nullptr && log_->enabled()) {
            log_->textLine(key, imaging::printJson(value));
        }
    }

    void logInt(const char* key, int value) const {
        if (log_ != nullptr) {
            log_->intLine(key, value);
        }
    }

    // Logged: any JSON type, written as printed JSON text.
    void logged(const cJSON* object, const char* key, const std::string& where) const {
        // The key is required, but its type is not checked.
        logText(key, require(object, key, where));
    }

    // Logged, written as the converted integer.
    void loggedInt(const cJSON* object, const char* key, const std::string& where) const {
        logInt(key, imaging::leadingDigitsOf(require(object, key, where)));
    }

    // Number: the leading digits of the value printed as JSON; a JSON string
    // prints with its quote and so reads 0.
    int number(const cJSON* object, const char* key, const std::string& where) const {
        // A string is accepted only so that it reads as 0 rather than faulting; the bounded value
        // is both logged and returned.
        const cJSON* value = require(object, key, where);
        if (!cJSON_IsNumber(value) && !cJSON_IsString(value)) {
            fault(where, std::string(key) + " is not a number");
        }
        const int result = bounded(imaging::leadingDigitsOf(value));
        logInt(key, result);
        return result;
    }

    // Quoted number: a JSON string whose content is converted.
    int quotedNumber(const cJSON* object, const char* key, const std::string& where) const {
        // Unlike number, this converts the string's content, without its quotes.
        const cJSON* value = requiredOfType(object, key, where, cJSON_String, "a string");
        const int result = bounded(imaging::leadingInteger(value->valuestring));
        logInt(key, result);
        return result;
    }

    // Text: a JSON string, logged as printed JSON (with its quotes).
    std::string_view text(const cJSON* object, const char* key, const std::string& where) const {
        // The view points into the cJSON tree, which parseTemplate keeps alive until reading ends,
        // so callers parse it at once and never store it.
        const cJSON* value = requiredOfType(object, key, where, cJSON_String, "a string");
        logText(key, value);
        return value->valuestring != nullptr ? std::string_view(value->valuestring)
                                             : std::string_view();
    }

    const cJSON* countedArray(const cJSON* array, const char* countKey) const {
        // Logs the element count under countKey and returns the first child for the caller's
        // next-pointer loop.
        logInt(countKey, cJSON_GetArraySize(array));
        return array->child;
    }

    void readSide(const cJSON* side, SideRecord& record, const std::string& where) {
        // The side's keys are read in a fixed order, and each required one faults when it is
        // missing; check_Rs is only logged.
        logged(side, "s_Flag", where);

        const std::vector<cv::Rect> anchors =
            bounded(parseRectangleList(text(side, "loc_Rs", where)));
        // Width and height come from the first anchor alone; an loc_Rs without any semicolon gives
        // no anchors and a zero size.
        record.anchorCount = static_cast<int>(anchors.size());
        record.anchorWidth = anchors.empty() ? 0 : anchors.front().width;
        record.anchorHeight = anchors.empty() ? 0 : anchors.front().height;
        // Cleared before refilling, so a later side read into the same record replaces the anchors
        // rather than adding to them.
        record.anchorCorners.clear();
        for (const cv::Rect& anchor : anchors) {
            record.anchorCorners.push_back(anchor.tl());
        }

        logged(side, "check_Rs", where);
        record.pageCodeBox = bounded(parseRectangle(text(side, "page_Code_R", where)));

        // The absent mark is one bubble at miss_R's top-left with miss_R's size; it is appended,
        // so each side read into a record adds one.
        MarkBlock absent;
        absent.style = number(side, "miss_Style", where);
        const cv::Rect missBox = bounded(parseRectangle(text(side, "miss_R", where)));
        absent.count = 1;
        absent.width = missBox.width;
        absent.height = missBox.height;
        absent.layout = 1;
        absent.corners = {missBox.tl()};
        record.absentMarks.push_back(std::move(absent));

        // zkz_Info is optional; when present it must be an object.
        if (const cJSON* block =
                optionalOfType(side, "zkz_Info", where, cJSON_Object, "an object")) {
            readAdmissionBlock(block, record.grid, where + ".zkz_Info");
        }

        if (const cJSON* groups =
                optionalOfType(side, "sub_Infos", where, cJSON_Array, "an array")) {
            int index = 0;
            for (const cJSON* group = countedArray(groups, "sub_Infos count"); group != nullptr;
                 group = group->next, ++index) {
                const std::string groupWhere = where + ".sub_Infos[" + std::to_string(index) + "]";
                requireObject(group, groupWhere);
                readGroup(group, record, groupWhere);
            }
        }
        // Counts every item held by the record, including those from earlier sides read into it.
        record.itemCount = static_cast<int>(record.items.size());
    }

    // Fills the grid with ten rows and zkz_C columns, taking each column's ten bubble corners from
    // zkz_Ps in order.
    void readAdmissionBlock(const cJSON* block, AdmissionGrid& grid, const std::string& where) {
        if (imaging::findMember(block, "zkz_R") == nullptr) {
            return;  // no block: the rest of the object is not read
        }
        const cv::Rect box = bounded(parseRectangle(text(block, "zkz_R", where)));
        grid.present = true;
        grid.box = box;
        grid.templateBox = box;
        grid.rows = kGridRows;
        grid.columns = number(block, "zkz_C", where);
        grid.type = number(block, "zkz_Type", where);
        // With fewer than one column the grid is present but holds no bubbles, and the zkz_P keys
        // and zkz_Ps are neither required nor logged.
        if (grid.columns < 1) {
            grid.bubbleTotal = 0;
            grid.marks.count = 0;
            grid.marks.corners.clear();
            return;
        }

        // zkz_P_Type is required and logged but not stored.
        loggedInt(block, "zkz_P_Type", where);
        grid.marks.style = number(block, "zkz_P_Style", where);
        grid.marks.width = number(block, "zkz_P_W", where);
        grid.marks.height = number(block, "zkz_P_H", where);
        grid.marks.layout = 2;

        const cJSON* columns = requiredOfType(block, "zkz_Ps", where, cJSON_Array, "an array");
        std::vector<cv::Point> bubbles;
        int index = 0;
        for (const cJSON* column = countedArray(columns, "zkz_Ps count"); column != nullptr;
             column = column->next, ++index) {
            const std::string columnWhere = where + ".zkz_Ps[" + std::to_string(index) + "]";
            requireObject(column, columnWhere);
            logged(column, "zkz_item_R", columnWhere);
            const std::vector<cv::Point> points =
                bounded(parsePointList(text(column, "zkz_item_Ps", columnWhere)));
            // Any other point count faults, because the flat list relies on ten points per column.
            if (points.size() != static_cast<std::size_t>(kGridRows)) {
                fault(columnWhere, "zkz_item_Ps gives " + std::to_string(points.size()) +
                                       " points instead of ten");
            }
            bubbles.insert(bubbles.end(), points.begin(), points.end());
        }
        // Every bubble of the grid must exist; columns beyond zkz_C are unused.
        if (bubbles.size() / kGridRows < static_cast<std::size_t>(grid.columns)) {
            fault(where, "zkz_Ps has " + std::to_string(bubbles.size() / kGridRows) +
                             " columns, fewer than zkz_C " + std::to_string(grid.columns));
        }
        // Example: zkz_C 3 with four columns read gives 40 points, trimmed to the first 30; with
        // only two columns (20 points) the check above faults. The product fits an int, since ten
        // times the 2^24 bound is 167772160.
        grid.bubbleTotal = grid.rows * grid.columns;
        bubbles.resize(static_cast<std::size_t>(grid.bubbleTotal));
        grid.marks.corners = std::move(bubbles);
        grid.marks.count = grid.bubbleTotal;
    }

    void readGroup(const cJSON* group, SideRecord& record, const std::string& where) {
        // The index is clamped by number before the range check, so a huge value still faults as
        // out of range.
        const int index = number(group, "sub_Index", where);
        if (index < 1 || index > kMaxGroups) {
            fault(where, "sub_Index " + std::to_string(index) + " is outside 1 to 15");
        }
        logged(group, "sub_R", where);
        MarkBlock shape;
        // These shape fields are copied into every item of the group, and each item then gets its
        // own corners.
        shape.layout = number(group, "sub_P_Layout", where);
        shape.style = number(group, "sub_P_Style", where);
        shape.width = number(group, "sub_P_W", where);
        shape.height = number(group, "sub_P_H", where);

        const cJSON* items = requiredOfType(group, "sub_Items", where, cJSON_Array, "an array");
        // Every item records the size of its group's array.
        const int itemsInGroup = cJSON_GetArraySize(items);
        int itemIndex = 0;
        for (const cJSON* item = countedArray(items, "sub_Items count"); item != nullptr;
             item = item->next, ++itemIndex) {
            const std::string itemWhere = where + ".sub_Items[" + std::to_string(itemIndex) + "]";
            requireObject(item, itemWhere);
            ItemRecord record_item;
            // Stored zero-based: sub_Index 1 becomes group 0.
            record_item.groupIndex = index - 1;
            record_item.itemsInGroup = itemsInGroup;
            record_item.number = quotedNumber(item, "sub_Item_Num", itemWhere);
            record_item.box = bounded(parseRectangle(text(item, "sub_Item_R", itemWhere)));
            record_item.type = number(item, "sub_Item_Type", itemWhere);
            record_item.marks = shape;
            // The mark count follows the parsed list, so it may differ from item to item within a
            // group.
            record_item.marks.corners =
                bounded(parseOptionList(text(item, "sub_Item_Ps", itemWhere)));
            record_item.marks.count = static_cast<int>(record_item.marks.corners.size());
            record.items.push_back(std::move(record_item));
        }
    }

    const TraceLog* log_;
};

}  // namespace

// Example: "10,20&30,40" gives x "10", y "20", w "30" and h "40", so Rect(10, 20, 30, 40).
cv::Rect parseRectangle(std::string_view text) {
    std::string_view x, y, w;
    std::string_view rest = splitAt(text, ',', x);
    rest = splitAt(rest, '&', y);
    const std::string_view h = splitAt(rest, ',', w);
    return {toInt(x), toInt(y), toInt(w), toInt(h)};
}

// Example: "5,7" gives (5, 7).
cv::Point parsePoint(std::string_view text) {
    std::string_view x;
    const std::string_view y = splitAt(text, ',', x);
    return {toInt(x), toInt(y)};
}

std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> pieces;
    // A text without a semicolon yields no pieces, so even a single entry must carry a ';' to
    // count.
    if (text.find(';') == std::string_view::npos) {
        return pieces;
    }
    // Each semicolon ends a piece and the rest after the last one is one more piece: "a;b" gives
    // "a" and "b", while "a;b;" gives "a", "b" and an empty piece.
    for (;;) {
        const std::size_t at = text.find(';');
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 1);
    }
    return pieces;
}

std::vector<cv::Rect> parseRectangleList(std::string_view text) {
    std::vector<cv::Rect> rectangles;
    for (std::string_view piece : splitList(text)) {
        rectangles.push_back(parseRectangle(piece));
    }
    return rectangles;
}

std::vector<cv::Point> parsePointList(std::string_view text) {
    std::vector<cv::Point> points;
    for (std::string_view piece : splitList(text)) {
        points.push_back(parsePoint(piece));
    }
    return points;
}

// Example: "A:1,2;B:3,4" gives (1, 2) and (3, 4).
std::vector<cv::Point> parseOptionList(std::string_view text) {
    std::vector<cv::Point> points;
    for (std::string_view piece : splitList(text)) {
        const std::size_t colon = piece.find(':');
        points.push_back(
            parsePoint(colon == std::string_view::npos ? piece : piece.substr(colon + 1)));
    }
    return points;
}

TemplateResult parseTemplate(const char* text, const TraceLog* log) {
    TemplateResult result;
    // A null text is treated like unparsable text, giving NotJson rather than TemplateError.
    if (text == nullptr) {
        result.status = TemplateStatus::NotJson;
        return result;
    }
    // With require_null_terminated set, anything but whitespace after the JSON value makes the
    // parse fail, so trailing text also reads as NotJson.
    std::unique_ptr<cJSON, imaging::JsonDeleter> root(
        cJSON_ParseWithOpts(text, nullptr, /*require_null_terminated=*/1));
    if (!root) {
        result.status = TemplateStatus::NotJson;
        return result;
    }
    // root outlives the reading, which keeps every string_view taken from the tree valid until
    // readDocument returns.
    try {
        TemplateReader(log).readDocument(root.get(), result);
    } catch (const TemplateFault& f) {
        // The whole result is replaced, so partly filled sides are dropped and only the status and
        // message remain.
        result = TemplateResult{TemplateStatus::TemplateError, f.message, {}, {}};
    } catch (const std::bad_alloc&) {
        result = TemplateResult{TemplateStatus::TemplateError, "out of memory", {}, {}};
    }
    return result;
}

}  // namespace corvex
