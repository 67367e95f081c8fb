/*
 * Builds the JSON text of the template fragments with cJSON. Each builder creates a tree, adds its
 * members in a fixed order, and prints it unformatted into a std::string. Root objects are owned
 * by a unique_ptr with cJSON_Delete. Group objects are created bare and handed to the root through
 * wrapped, so they are freed with it. Point lists are flattened to text first, and shiftItems
 * moves items from region to image coordinates before they are written.
 */
#include "fragments.h"

#include "region.h"

#include <cjson/cJSON.h>

#include <memory>

namespace lattor {

namespace {

using JsonTree = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Ownership goes to the unique_ptr, which calls cJSON_Delete on the object and everything attached
// to it.
JsonTree newObject() {
    return JsonTree(cJSON_CreateObject(), cJSON_Delete);
}

std::string printed(const cJSON* tree) {
    char* text = cJSON_PrintUnformatted(tree);
    if (text == nullptr) {
        // Printing can fail, for example when an allocation fails; the fragment is then the empty
        // string.
        return {};
    }
    std::string result(text);
    cJSON_free(text);
    return result;
}

std::string pointText(const cv::Point& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// The wrapper {key:[group]} shared by the question and anchor fragments.
std::string wrapped(const char* key, cJSON* group) {
    JsonTree root = newObject();
    cJSON* array = cJSON_AddArrayToObject(root.get(), key);
    // From here on the root owns the group and frees it, so callers must never delete a group they
    // passed in.
    cJSON_AddItemToArray(array, group);
    return printed(root.get());
}

}  // namespace

std::string pointListText(const std::vector<cv::Point>& points) {
    std::string text;
    // For example, (1,2),(3,4) gives "1,2;3,4", and an empty list gives "".
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            text.push_back(';');
        }
        text += pointText(points[i]);
    }
    return text;
}

std::string optionListText(const std::vector<cv::Point>& points) {
    std::string text;
    // kMaxOptions caps the count. Index 0 is labelled 'A' and index 1 'B', so two points give
    // "A:1,2;B:3,4".
    for (std::size_t i = 0; i < points.size() && i < kMaxOptions; ++i) {
        if (i > 0) {
            text.push_back(';');
        }
        text.push_back(static_cast<char>('A' + i));
        text.push_back(':');
        text += pointText(points[i]);
    }
    return text;
}

std::string anchorFragment(const std::optional<cv::Rect>& anchor) {
    cJSON* group = cJSON_CreateObject();
    // Without an anchor the member is still written, as an empty string. cJSON copies the string
    // before the temporary from boxText ends.
    cJSON_AddStringToObject(group, "loc_Rs", anchor ? boxText(*anchor).c_str() : "");
    return wrapped("sub_Infos", group);
}

std::string admissionFragment(const AdmissionGrid& grid, const AdmissionSettings& settings) {
    JsonTree root = newObject();
    cJSON* info = cJSON_AddObjectToObject(root.get(), "zkz_Info");
    cJSON_AddStringToObject(info, "zkz_R", boxText(grid.frame).c_str());
    // A grid without columns writes only zkz_R, its frame box.
    if (!grid.corners.empty()) {
        // zkz_C is the number of columns, since corners holds one vector per column.
        cJSON_AddNumberToObject(info, "zkz_C", static_cast<double>(grid.corners.size()));
        cJSON_AddNumberToObject(info, "zkz_Type", 1);
        cJSON_AddNumberToObject(info, "zkz_P_Type", settings.pointType);
        cJSON_AddNumberToObject(info, "zkz_P_Style", settings.pointStyle);
        cJSON_AddNumberToObject(info, "zkz_P_W", grid.bubble.width);
        cJSON_AddNumberToObject(info, "zkz_P_H", grid.bubble.height);
        cJSON* columns = cJSON_AddArrayToObject(info, "zkz_Ps");
        for (const auto& column : grid.corners) {
            cJSON* object = cJSON_CreateObject();
            // Each column is given the fixed kUnmeasuredBox text instead of a measured box.
            cJSON_AddStringToObject(object, "zkz_item_R", kUnmeasuredBox);
            cJSON_AddStringToObject(object, "zkz_item_Ps", pointListText(column).c_str());
            cJSON_AddItemToArray(columns, object);
        }
    }
    return printed(root.get());
}

std::string questionFragment(const std::vector<Item>& items, const BlockElement& settings) {
    cJSON* group = cJSON_CreateObject();
    // With no items the group holds only an empty sub_Items array.
    if (!items.empty()) {
        cJSON_AddNumberToObject(group, "sub_Index", settings.index);
        cJSON_AddStringToObject(group, "sub_Name", "选择题");
        cJSON_AddStringToObject(group, "sub_R", kUnmeasuredBox);
        cJSON_AddNumberToObject(group, "sub_P_Layout", settings.layout);
        cJSON_AddNumberToObject(group, "sub_P_Style", settings.style);
        // The option size is taken from the first item only.
        cJSON_AddNumberToObject(group, "sub_P_W", items.front().optionSize.width);
        cJSON_AddNumberToObject(group, "sub_P_H", items.front().optionSize.height);
    }
    cJSON* list = cJSON_AddArrayToObject(group, "sub_Items");
    for (const Item& item : items) {
        cJSON* object = cJSON_CreateObject();
        cJSON_AddStringToObject(object, "sub_Item_Num", std::to_string(item.number).c_str());
        cJSON_AddStringToObject(object, "sub_Item_R", boxText(item.numberBox).c_str());
        cJSON_AddNumberToObject(object, "sub_Item_Type", 0);
        cJSON_AddStringToObject(object, "sub_Item_Ps", optionListText(item.options).c_str());
        cJSON_AddItemToArray(list, object);
    }
    return wrapped("sub_Infos", group);
}

std::string optionalFragment(const std::vector<Item>& items, const BlockElement& settings) {
    // Inside holds only when the setting is exactly 1; any other value writes numbers and number
    // boxes.
    const bool inside = settings.inside == 1;
    cJSON* group = cJSON_CreateObject();
    cJSON_AddStringToObject(group, "subj_GName", "选做题组");
    cJSON_AddNumberToObject(group, "subj_P_Layout", settings.layout);
    cJSON_AddNumberToObject(group, "subj_P_Inside", settings.inside);
    cJSON_AddNumberToObject(group, "subj_P_Style", settings.style);
    // Without an item there is no option size to report.
    cJSON_AddNumberToObject(group, "subj_P_W", items.empty() ? 0 : items.front().optionSize.width);
    cJSON_AddNumberToObject(group, "subj_P_H", items.empty() ? 0 : items.front().optionSize.height);
    cJSON* list = cJSON_AddArrayToObject(group, "subj_GItems");
    for (const Item& item : items) {
        cJSON* object = cJSON_CreateObject();
        // Inside items write the number "0" and kUnmeasuredBox instead of their own number and
        // box.
        cJSON_AddStringToObject(object, "subj_GItem_Num",
                                inside ? "0" : std::to_string(item.number).c_str());
        cJSON_AddStringToObject(object, "subj_GItem_Num_R",
                                inside ? kUnmeasuredBox : boxText(item.numberBox).c_str());
        // An empty array is always written here.
        cJSON_AddArrayToObject(object, "subj_GItem_Rs");
        cJSON_AddStringToObject(object, "subj_GItem_P", optionListText(item.options).c_str());
        cJSON_AddItemToArray(list, object);
    }
    return wrapped("subj_Optionals", group);
}

void shiftItems(std::vector<Item>& items, cv::Point origin) {
    for (Item& item : items) {
        // Adding a Point to a Rect moves its corner and keeps its size.
        item.numberBox += origin;
        for (cv::Point& option : item.options) {
            option += origin;
        }
    }
}

}  // namespace lattor
