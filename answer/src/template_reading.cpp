/*
 * Parses the template JSON into the fixed-size tables of each side record, writing in place.
 * readTemplate walks s_Infos. readSide then takes anchors, the absent and breach marks, the
 * admission block, groups, subjects and titles in that order, and stops at the first part that
 * overflows its table. Box and corner texts go through readListText, which splits at ';';
 * readEntry then splits at '&', and readPair at ','. Numbers are clamped to plus or minus 2^24. A
 * failed read leaves whatever was filled before the failure.
 */
#include "template_reading.h"

#include "imaging/json_util.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>
#include <string>

namespace bubblis {

namespace {

using imaging::findMember;

// Positions and sizes far beyond any page are held at this bound, so that the
// box arithmetic of the reading steps cannot overflow; such boxes stay off the page.
constexpr int kCoordinateLimit = 1 << 24;

// kCoordinateLimit is 16777216; a value of 1 << 30 becomes 16777216.
int bounded(int value) {
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Leading-digits rule on one piece of a list text ("3.7" gives 3).
int pieceInteger(std::string_view piece) {
    return bounded(imaging::leadingInteger(std::string(piece).c_str()));
}

// Splits "a,b" into two integers; false when it is not exactly two parts.
bool readPair(std::string_view piece, int& first, int& second) {
    const std::size_t comma = piece.find(',');
    // "12" has no comma and "1,2,3" has a second one; both are rejected.
    if (comma == std::string_view::npos || piece.find(',', comma + 1) != std::string_view::npos) {
        return false;
    }
    first = pieceInteger(piece.substr(0, comma));
    second = pieceInteger(piece.substr(comma + 1));
    return true;
}

// With optionLabels, "A:10,20&30,40" reads as x 10, y 20, w 30, h 40. Pieces after the second must
// still parse, but they are ignored.
bool readEntry(std::string_view entry, bool optionLabels, ListEntry& out) {
    if (optionLabels) {
        const std::size_t colon = entry.find(':');
        if (colon != std::string_view::npos) {
            // Only the text up to the first colon is dropped; later colons stay in the pieces.
            entry.remove_prefix(colon + 1);
        }
    }
    ListEntry parsed;
    int piece = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = entry.find('&', start);
        const std::string_view text = entry.substr(
            start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        int a = 0;
        int b = 0;
        if (!readPair(text, a, b)) {
            return false;
        }
        if (piece == 0) {
            parsed.x = a;
            parsed.y = b;
        } else if (piece == 1) {
            parsed.w = a;
            parsed.h = b;
        }
        ++piece;
        if (amp == std::string_view::npos) {
            break;
        }
        start = amp + 1;
    }
    // `out` is written only once every piece has parsed, so a bad entry leaves the caller's zeros
    // in place.
    out = parsed;
    return true;
}

// A text value, or null when the member is missing or not a JSON string.
const char* textOf(const cJSON* object, const char* key) {
    const cJSON* value = findMember(object, key);
    // cJSON_IsString is false for a null item, so a missing key also yields null.
    return cJSON_IsString(value) ? value->valuestring : nullptr;
}

// The integer value of a JSON number; anything else reads as 0.
int numberOf(const cJSON* object, const char* key, bool* present = nullptr) {
    const cJSON* value = findMember(object, key);
    if (present != nullptr) {
        *present = value != nullptr;
    }
    return cJSON_IsNumber(value) ? bounded(value->valueint) : 0;
}

// Elements of an array value; a single object stands for an array of one.
int elementCount(const cJSON* value) {
    if (cJSON_IsArray(value)) {
        return cJSON_GetArraySize(value);
    }
    // A missing member or any non-container value counts as no elements.
    return cJSON_IsObject(value) ? 1 : 0;
}

template <typename Visit>
void forEachElement(const cJSON* value, Visit visit) {
    if (cJSON_IsArray(value)) {
        int index = 0;
        for (const cJSON* element = value->child; element != nullptr; element = element->next) {
            // Visits the array's children in order with indexes from 0; callers check the count
            // against their table before this.
            visit(element, index++);
        }
    } else if (cJSON_IsObject(value)) {
        visit(value, 0);
    }
}

// First entry of a box text; a missing key leaves the box zero.
void readBox(const cJSON* object, const char* key, Box& box) {
    const char* text = textOf(object, key);
    if (text == nullptr) {
        return;
    }
    ListEntry entry;
    // Capacity 1: only the first entry is parsed, and a malformed one leaves the box as all zeros.
    readListText(text, false, &entry, 1);
    box = Box{static_cast<double>(entry.x), static_cast<double>(entry.y), entry.w, entry.h};
}

void readAnchors(const cJSON* side, SideRecord& record) {
    const char* text = textOf(side, "loc_Rs");
    if (text == nullptr) {
        return;
    }
    std::array<ListEntry, kMaxAnchors> entries{};
    // The count returned is that of the whole text, so it can exceed kMaxAnchors; only the filled
    // entries are copied.
    const int count = readListText(text, false, entries.data(), kMaxAnchors);
    // Anchors beyond the tenth are not used.
    record.anchorCount = count < kMaxAnchors ? count : kMaxAnchors;
    for (int i = 0; i < record.anchorCount; ++i) {
        record.anchors[i] = Anchor{static_cast<double>(entries[i].x),
                                   static_cast<double>(entries[i].y), entries[i].w, entries[i].h};
    }
}

void readSingleMark(const cJSON* side, const char* styleKey, const char* boxKey, SingleMark& mark) {
    mark.style = numberOf(side, styleKey);
    // The mark is present whenever its box key is a string, even when the text does not parse and
    // the box stays zero; the style is read either way.
    if (textOf(side, boxKey) != nullptr) {
        mark.present = true;
        readBox(side, boxKey, mark.box);
    }
}

bool readCorners(const char* text, bool optionLabels, Corner* corners, int capacity, int& count) {
    std::array<ListEntry, kMaxOptions> entries{};
    // The count is set even when it exceeds capacity; the corners are then left untouched and
    // false is returned.
    count = readListText(text, optionLabels, entries.data(), capacity);
    if (count > capacity) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        corners[i] = Corner{entries[i].x, entries[i].y};
    }
    return true;
}

bool readAdmission(const cJSON* side, AdmissionBlock& block) {
    const cJSON* info = findMember(side, "zkz_Info");
    if (!cJSON_IsObject(info)) {
        // Without zkz_Info the block is left unchanged.
        return true;
    }
    block.type = 1;
    readBox(info, "zkz_R", block.box);

    const cJSON* columns = findMember(info, "zkz_Ps");
    // Checked before any column is indexed, so block.column is never written past kMaxColumns.
    if (elementCount(columns) > kMaxColumns) {
        return false;
    }
    bool fits = true;
    forEachElement(columns, [&](const cJSON* column, int index) {
        AdmissionColumn& target = block.column[index];
        readBox(column, "zkz_item_R", target.box);
        if (const char* points = textOf(column, "zkz_item_Ps")) {
            // Once one column overflows, the corners of later columns are skipped, but their boxes
            // are still read.
            fits = fits && readCorners(points, false, target.corners.data(), kMaxColumnBubbles,
                                       target.bubbleCount);
        }
    });
    if (!fits) {
        return false;
    }

    bool typeGiven = false;
    const int type = numberOf(info, "zkz_Type", &typeGiven);
    // zkz_Type present with a non-number value sets the type to 0.
    if (typeGiven) {
        block.type = type;
    }
    const int columnCount = numberOf(info, "zkz_C");
    // Types 2 and 3 take zkz_C as an expected length and leave block.columns unchanged; any other
    // type takes it as a column count within 0..kMaxColumns.
    if (block.type == 2 || block.type == 3) {
        block.expectedLength = columnCount;
    } else {
        if (columnCount < 0 || columnCount > kMaxColumns) {
            return false;
        }
        block.columns = columnCount;
    }
    block.bubbleType = numberOf(info, "zkz_P_Type");
    const int style = numberOf(info, "zkz_P_Style");
    const int width = numberOf(info, "zkz_P_W");
    const int height = numberOf(info, "zkz_P_H");
    // Only the first block.columns columns get the shared bubble style and size, even when zkz_Ps
    // lists more.
    for (int c = 0; c < block.columns; ++c) {
        block.column[c].style = style;
        block.column[c].bubbleW = width;
        block.column[c].bubbleH = height;
    }
    return true;
}

bool readGroups(const cJSON* side, SideRecord& record) {
    const cJSON* groups = findMember(side, "sub_Infos");
    const int groupCount = elementCount(groups);
    if (groupCount > kMaxGroups) {
        return false;
    }
    // Set before the items are read. A group that overflows keeps its previous itemCount, and the
    // groups after it are still read.
    record.groupCount = groupCount;
    bool fits = true;
    forEachElement(groups, [&](const cJSON* groupObject, int g) {
        Group& group = record.groups[g];
        const cJSON* items = findMember(groupObject, "sub_Items");
        const int itemCount = elementCount(items);
        if (itemCount > kMaxItems) {
            fits = false;
            return;
        }
        group.itemCount = itemCount;
        forEachElement(items, [&](const cJSON* itemObject, int i) {
            Item& item = group.items[i];
            readBox(itemObject, "sub_Item_R", item.box);
            item.type = numberOf(itemObject, "sub_Item_Type");
            if (const char* options = textOf(itemObject, "sub_Item_Ps")) {
                fits = fits && readCorners(options, true, item.corners.data(), kMaxOptions,
                                           item.optionCount);
            }
        });
        // The group's box, number and option style are read even after an item overflowed.
        readBox(groupObject, "sub_R", group.box);
        group.number = numberOf(groupObject, "sub_Index");
        const int style = numberOf(groupObject, "sub_P_Style");
        const int width = numberOf(groupObject, "sub_P_W");
        const int height = numberOf(groupObject, "sub_P_H");
        for (int i = 0; i < group.itemCount; ++i) {
            group.items[i].style = style;
            group.items[i].optionW = width;
            group.items[i].optionH = height;
        }
    });
    return fits;
}

bool readSubjects(const cJSON* side, SideRecord& record) {
    const cJSON* subjects = findMember(side, "subj_Infos");
    const int count = elementCount(subjects);
    if (count > kMaxSubjects) {
        return false;
    }
    record.subjectCount = count;
    forEachElement(subjects, [&](const cJSON* subject, int i) {
        record.subjects[i].number = numberOf(subject, "subj_Index");
        readBox(subject, "subj_R", record.subjects[i].box);
    });
    return true;
}

bool readTitles(const cJSON* side, SideRecord& record) {
    const cJSON* titles = findMember(side, "s_Titles");
    const int count = elementCount(titles);
    if (count > kMaxTitles) {
        return false;
    }
    record.titleCount = count;
    bool fits = true;
    forEachElement(titles, [&](const cJSON* titleObject, int i) {
        Title& title = record.titles[i];
        readBox(titleObject, "title_R", title.box);
        if (const char* path = textOf(titleObject, "title_Image")) {
            const std::string_view view(path);
            // A path of exactly kMaxTitlePath characters is accepted; anything longer fails this
            // side.
            if (view.size() > static_cast<std::size_t>(kMaxTitlePath)) {
                fits = false;
                return;
            }
            title.imagePath.assign(view);
            title.hasImage = true;
        }
    });
    return fits;
}

// Keys are taken in this fixed order whatever their order in the text.
bool readSide(const cJSON* side, SideRecord& record) {
    readAnchors(side, record);
    readSingleMark(side, "miss_Style", "miss_R", record.absent);
    readSingleMark(side, "breach_Style", "breach_R", record.breach);
    // Anchors and marks are always read; the && stops at the first part that overflows, so later
    // parts stay as they were.
    return readAdmission(side, record.admission) && readGroups(side, record) &&
           readSubjects(side, record) && readTitles(side, record);
}

}  // namespace

// "1,2&3,4;5,6" gives 2, with out[0] = {1, 2, 3, 4} and out[1] = {5, 6, 0, 0}. An empty text is
// one empty entry that fails to parse, so it returns 1 and fills nothing.
int readListText(std::string_view text, bool optionLabels, ListEntry* out, int capacity) {
    int count = 0;
    bool filling = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t semicolon = text.find(';', start);
        const std::string_view entry =
            text.substr(start, semicolon == std::string_view::npos ? std::string_view::npos
                                                                   : semicolon - start);
        // After the first bad entry nothing more is parsed, but counting continues, so a trailing
        // ';' adds one unfilled entry.
        if (filling && count < capacity) {
            filling = readEntry(entry, optionLabels, out[count]);
        }
        ++count;
        if (semicolon == std::string_view::npos) {
            break;
        }
        start = semicolon + 1;
    }
    return count;
}

TemplateResult readTemplate(const char* text, WorkRecord& record) {
    // The last argument requires the text to end right after the JSON, so trailing characters give
    // NotJson.
    std::unique_ptr<cJSON, imaging::JsonDeleter> root(cJSON_ParseWithOpts(text, nullptr, 1));
    if (!root) {
        return TemplateResult::NotJson;
    }
    const cJSON* sides = findMember(root.get(), "s_Infos");
    const int sideCount = elementCount(sides);
    // More than two sides are rejected before any side record is touched.
    if (sideCount > 2) {
        return TemplateResult::TooManySides;
    }
    bool fits = true;
    forEachElement(sides, [&](const cJSON* side, int index) {
        // After a side fails, the next side is not read.
        fits = fits && readSide(side, record.sides[index]);
    });
    return fits ? TemplateResult::Read : TemplateResult::OverCapacity;
}

}  // namespace bubblis
