// The small description documents through which the template maker passes
// the settings already chosen for a block.
#pragma once

#include <cjson/cJSON.h>

#include <string>
#include <vector>

namespace lattor {

// A setting: the member printed back as JSON text, its leading digits as an
// integer, so 3, 3.7 and "3" all read as 3. A missing member reads as 0; a
// value beyond +-2^24 reads as that bound.
int settingValue(const cJSON* member);

struct AdmissionSettings {
    int pointType = 0;   // zkz_P_Type
    int pointStyle = 0;  // zkz_P_Style
};

// Settings of one element of a block array, as they were read.
struct BlockElement {
    int index = 0;
    int layout = 0;
    int inside = 0;
    int style = 0;
};

// The settings of a question block: the last element of the array wins; all
// 0 without an element.
struct BlockSettings {
    int elementCount = 0;
    std::vector<BlockElement> elements;
    BlockElement chosen;
};

AdmissionSettings readAdmissionSettings(const char* description);
// sub_Infos with sub_Index, sub_P_Layout, sub_P_Style.
BlockSettings readQuestionSettings(const char* description);
// subj_Optionals with subj_P_Layout, subj_P_Inside, subj_P_Style.
BlockSettings readOptionalSettings(const char* description);

}  // namespace lattor
