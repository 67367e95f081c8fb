#include "documents.h"

#include <cjson/cJSON.h>

#include <memory>
#include <stdexcept>

namespace sheetgen {
namespace {

struct JsonDeleter {
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

std::string pointText(const cv::Point& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string printed(cJSON* root) {
    char* text = cJSON_Print(root);
    std::string out = text != nullptr ? text : "";
    cJSON_free(text);
    return out;
}

void addString(cJSON* o, const char* key, const std::string& v) {
    cJSON_AddItemToObject(o, key, cJSON_CreateString(v.c_str()));
}
void addNumber(cJSON* o, const char* key, double v) {
    cJSON_AddItemToObject(o, key, cJSON_CreateNumber(v));
}
void addBool(cJSON* o, const char* key, bool v) {
    cJSON_AddItemToObject(o, key, cJSON_CreateBool(v));
}

cJSON* sideObject(const SideGeom& side, bool front, const std::string& titleImagePath) {
    cJSON* s = cJSON_CreateObject();
    addString(s, "s_Flag", front ? "1" : "2");
    std::string anchors;
    for (const auto& a : side.anchors) {
        anchors += (anchors.empty() ? "" : ";") + rectText(a);
    }
    addString(s, "loc_Rs", anchors);
    addString(s, "check_Rs", "");
    addString(s, "page_Code_R", rectText(front ? side.pageCode : cv::Rect()));
    addNumber(s, "miss_Style", 1);
    addString(s, "miss_R", rectText(front ? side.absent : cv::Rect()));
    if (front) {
        addNumber(s, "breach_Style", 1);
        addString(s, "breach_R", rectText(side.breach));
    }
    if (side.admission) {
        const AdmissionGeom& a = *side.admission;
        cJSON* z = cJSON_CreateObject();
        addString(z, "zkz_R", rectText(a.frame));
        addNumber(z, "zkz_C", a.columns);
        addNumber(z, "zkz_Type", 1);
        addNumber(z, "zkz_P_Type", 1);
        addNumber(z, "zkz_P_Style", 1);
        addNumber(z, "zkz_P_W", a.bubble.width);
        addNumber(z, "zkz_P_H", a.bubble.height);
        cJSON* cols = cJSON_CreateArray();
        for (int c = 0; c < a.columns; ++c) {
            cJSON* col = cJSON_CreateObject();
            addString(col, "zkz_item_R", rectText(a.columnBoxes[static_cast<std::size_t>(c)]));
            std::string pts;
            for (const auto& b : a.bubbles[static_cast<std::size_t>(c)]) {
                pts += (pts.empty() ? "" : ";") + pointText(b.tl());
            }
            addString(col, "zkz_item_Ps", pts);
            cJSON_AddItemToArray(cols, col);
        }
        cJSON_AddItemToObject(z, "zkz_Ps", cols);
        cJSON_AddItemToObject(s, "zkz_Info", z);
    }
    cJSON* groups = cJSON_CreateArray();
    for (const auto& g : side.groups) {
        cJSON* go = cJSON_CreateObject();
        addNumber(go, "sub_Index", g.index);
        addString(go, "sub_R", rectText(g.bounds()));
        addNumber(go, "sub_P_Layout", g.layoutCode);
        addNumber(go, "sub_P_Style", 1);
        addNumber(go, "sub_P_W", g.bubble.width);
        addNumber(go, "sub_P_H", g.bubble.height);
        cJSON* items = cJSON_CreateArray();
        for (const auto& item : g.items) {
            cJSON* io = cJSON_CreateObject();
            addString(io, "sub_Item_Num", std::to_string(item.number));
            addString(io, "sub_Item_R", rectText(item.numberBox));
            addNumber(io, "sub_Item_Type", item.type);
            std::string ps;
            for (std::size_t o = 0; o < item.options.size(); ++o) {
                ps += (o == 0 ? "" : ";") + std::string(1, static_cast<char>('A' + o)) + ":" +
                      pointText(item.options[o].tl());
            }
            addString(io, "sub_Item_Ps", ps);
            cJSON_AddItemToArray(items, io);
        }
        cJSON_AddItemToObject(go, "sub_Items", items);
        cJSON_AddItemToArray(groups, go);
    }
    cJSON_AddItemToObject(s, "sub_Infos", groups);
    cJSON* subj = cJSON_CreateArray();
    int k = 1;
    for (const auto& area : side.answerAreas) {
        cJSON* so = cJSON_CreateObject();
        addNumber(so, "subj_Index", k++);
        addString(so, "subj_R", rectText(area));
        cJSON_AddItemToArray(subj, so);
    }
    cJSON_AddItemToObject(s, "subj_Infos", subj);
    cJSON* titles = cJSON_CreateArray();
    if (front) {
        cJSON* t = cJSON_CreateObject();
        addString(t, "title_R", rectText(side.title));
        addString(t, "title_Image", titleImagePath);
        cJSON_AddItemToArray(titles, t);
    }
    cJSON_AddItemToObject(s, "s_Titles", titles);
    return s;
}

const cJSON* member(const cJSON* o, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
    if (v == nullptr) {
        throw std::runtime_error(std::string("truth document lacks ") + key);
    }
    return v;
}
std::string stringOf(const cJSON* o, const char* key) {
    const cJSON* v = member(o, key);
    if (!cJSON_IsString(v)) {
        throw std::runtime_error(std::string("truth member is not a string: ") + key);
    }
    return v->valuestring;
}
double numberOf(const cJSON* o, const char* key) {
    const cJSON* v = member(o, key);
    if (!cJSON_IsNumber(v)) {
        throw std::runtime_error(std::string("truth member is not a number: ") + key);
    }
    return v->valuedouble;
}
bool boolOf(const cJSON* o, const char* key) {
    return cJSON_IsTrue(member(o, key));
}

cJSON* scanObject(const ScanParams& p) {
    cJSON* o = cJSON_CreateObject();
    addNumber(o, "angle_deg", p.angleDeg);
    addNumber(o, "shift_x", p.shift.x);
    addNumber(o, "shift_y", p.shift.y);
    addNumber(o, "scale_x", p.scaleX);
    addNumber(o, "scale_y", p.scaleY);
    addNumber(o, "blur_sigma", p.blurSigma);
    addNumber(o, "paper_white", p.paperWhite);
    addNumber(o, "ink_black", p.inkBlack);
    addNumber(o, "noise_sigma", p.noiseSigma);
    addNumber(o, "show_through", p.showThrough);
    addNumber(o, "jpeg_quality", p.jpegQuality);
    return o;
}

cJSON* triple(const cv::Vec3d& v) {
    cJSON* a = cJSON_CreateArray();
    for (int c = 0; c < 3; ++c) {
        cJSON_AddItemToArray(a, cJSON_CreateNumber(v[c]));
    }
    return a;
}

cv::Vec3d tripleOf(const cJSON* o, const char* key) {
    const cJSON* a = member(o, key);
    if (!cJSON_IsArray(a) || cJSON_GetArraySize(a) != 3) {
        throw std::runtime_error(std::string("truth member is not three numbers: ") + key);
    }
    cv::Vec3d v;
    for (int c = 0; c < 3; ++c) {
        v[c] = cJSON_GetArrayItem(a, c)->valuedouble;
    }
    return v;
}

// Channels in OpenCV's order: blue, green, red.
cJSON* colourObject(const ColourResponse& r) {
    cJSON* o = cJSON_CreateObject();
    addString(o, "delivered", r.grey ? "grey" : "colour");
    cJSON_AddItemToObject(o, "gain_bgr", triple(r.gain));
    cJSON_AddItemToObject(o, "offset_bgr", triple(r.offset));
    addNumber(o, "crosstalk", r.crosstalk);
    cJSON_AddItemToObject(o, "noise_bgr", triple(r.noise));
    cJSON_AddItemToObject(o, "grey_weights_bgr", triple(r.greyWeights));
    return o;
}

ColourResponse colourFrom(const cJSON* o) {
    ColourResponse r;
    r.grey = stringOf(o, "delivered") == "grey";
    r.gain = tripleOf(o, "gain_bgr");
    r.offset = tripleOf(o, "offset_bgr");
    r.crosstalk = numberOf(o, "crosstalk");
    r.noise = tripleOf(o, "noise_bgr");
    r.greyWeights = tripleOf(o, "grey_weights_bgr");
    return r;
}

ScanParams scanFrom(const cJSON* o) {
    ScanParams p;
    p.angleDeg = numberOf(o, "angle_deg");
    p.shift = cv::Point2d(numberOf(o, "shift_x"), numberOf(o, "shift_y"));
    p.scaleX = numberOf(o, "scale_x");
    p.scaleY = numberOf(o, "scale_y");
    p.blurSigma = numberOf(o, "blur_sigma");
    p.paperWhite = numberOf(o, "paper_white");
    p.inkBlack = numberOf(o, "ink_black");
    p.noiseSigma = numberOf(o, "noise_sigma");
    p.showThrough = numberOf(o, "show_through");
    p.jpegQuality = static_cast<int>(numberOf(o, "jpeg_quality"));
    return p;
}

}  // namespace

std::string rectText(const cv::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "&" + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

std::string templateJson(const Layout& layout, const std::string& titleImagePath) {
    JsonPtr root(cJSON_CreateObject());
    addString(root.get(), "h_PID", layout.paperCode);
    addString(root.get(), "h_PName_1", layout.exam);
    addString(root.get(), "h_PName_2", layout.subject);
    addString(root.get(), "h_PName_R2", "");
    // A dropout print names its colour, so that the workstation can set the
    // scanner's dropout for the paper; black templates stay as they were.
    if (layout.coloured()) {
        addString(root.get(), "print_Color", printColourName(layout.printColour));
    }
    cJSON* sides = cJSON_CreateArray();
    cJSON_AddItemToArray(sides, sideObject(layout.front, true, titleImagePath));
    cJSON_AddItemToArray(sides, sideObject(layout.back, false, titleImagePath));
    cJSON_AddItemToObject(root.get(), "s_Infos", sides);
    return printed(root.get());
}

std::string truthJson(const SheetTruth& t) {
    JsonPtr root(cJSON_CreateObject());
    cJSON* r = root.get();
    addString(r, "sheet", t.sheet);
    addNumber(r, "layout", t.layout);
    addString(r, "seed", std::to_string(t.seed));
    addNumber(r, "index", t.index);
    addString(r, "paper_code", t.paperCode);
    addString(r, "admission_number", t.plan.admission);
    addBool(r, "admission_filled", t.plan.admissionFilled);
    addBool(r, "admission_code_label", t.plan.codeLabel);
    addBool(r, "absent", t.plan.absent);
    if (t.print) {
        cJSON* print = cJSON_CreateObject();
        addString(print, "colour", printColourName(t.print->colour));
        addString(print, "option_style", optionStyleName(t.print->optionStyle));
        addString(print, "scan_mode", scanModeName(t.print->scanMode));
        addString(print, "profile", profileName(t.print->profile));
        cJSON_AddItemToObject(r, "print", print);
    }
    if (t.plan.pencil) {
        addString(r, "pencil", pencilName(*t.plan.pencil));
    }
    cJSON* feed = cJSON_CreateObject();
    addBool(feed, "upside_down", t.feed.upsideDown);
    addBool(feed, "back_first", t.feed.backFirst);
    addString(feed, "first_page", t.firstPage);
    addString(feed, "second_page", t.secondPage);
    cJSON_AddItemToObject(r, "feed", feed);
    cJSON* scan = cJSON_CreateObject();
    cJSON* scanFront = scanObject(t.scanFront);
    cJSON* scanBack = scanObject(t.scanBack);
    if (t.colourFront && t.colourBack) {
        cJSON_AddItemToObject(scanFront, "colour_response", colourObject(*t.colourFront));
        cJSON_AddItemToObject(scanBack, "colour_response", colourObject(*t.colourBack));
    }
    cJSON_AddItemToObject(scan, "front", scanFront);
    cJSON_AddItemToObject(scan, "back", scanBack);
    cJSON_AddItemToObject(r, "scan", scan);
    cJSON* items = cJSON_CreateArray();
    for (const auto& it : t.plan.items) {
        cJSON* o = cJSON_CreateObject();
        addNumber(o, "side", it.side);
        addNumber(o, "group", it.group);
        addNumber(o, "number", it.number);
        addNumber(o, "type", it.type);
        addString(o, "intended", it.intended);
        addString(o, "residue", it.residue);
        addString(o, "tag", tagName(it.tag));
        if (it.smudged) {
            cJSON_AddItemToObject(o, "smudge", cJSON_CreateTrue());
        }
        cJSON_AddItemToArray(items, o);
    }
    cJSON_AddItemToObject(r, "items", items);
    return printed(r);
}

SheetTruth parseTruth(const std::string& json) {
    JsonPtr root(cJSON_Parse(json.c_str()));
    if (!root || !cJSON_IsObject(root.get())) {
        throw std::runtime_error("truth document is not a JSON object");
    }
    const cJSON* r = root.get();
    SheetTruth t;
    t.sheet = stringOf(r, "sheet");
    t.layout = static_cast<int>(numberOf(r, "layout"));
    t.seed = std::stoull(stringOf(r, "seed"));
    t.index = static_cast<int>(numberOf(r, "index"));
    t.paperCode = stringOf(r, "paper_code");
    t.plan.admission = stringOf(r, "admission_number");
    t.plan.admissionFilled = boolOf(r, "admission_filled");
    t.plan.codeLabel = boolOf(r, "admission_code_label");
    t.plan.absent = boolOf(r, "absent");
    if (const cJSON* print = cJSON_GetObjectItemCaseSensitive(r, "print")) {
        SheetPrint p;
        const auto colour = printColourFromName(stringOf(print, "colour"));
        const auto style = optionStyleFromName(stringOf(print, "option_style"));
        const auto mode = scanModeFromName(stringOf(print, "scan_mode"));
        const auto profile = profileFromName(stringOf(print, "profile"));
        if (!colour || !style || !mode || !profile) {
            throw std::runtime_error("truth print member is malformed");
        }
        p.colour = *colour;
        p.optionStyle = *style;
        p.scanMode = *mode;
        p.profile = *profile;
        t.print = p;
    }
    if (const cJSON* pencil = cJSON_GetObjectItemCaseSensitive(r, "pencil")) {
        const std::string name = cJSON_IsString(pencil) ? pencil->valuestring : "";
        for (PencilGrade g : {PencilGrade::HB, PencilGrade::B, PencilGrade::B2}) {
            if (name == pencilName(g)) {
                t.plan.pencil = g;
            }
        }
        if (!t.plan.pencil) {
            throw std::runtime_error("truth pencil is malformed");
        }
    }
    const cJSON* feed = member(r, "feed");
    t.feed.upsideDown = boolOf(feed, "upside_down");
    t.feed.backFirst = boolOf(feed, "back_first");
    t.firstPage = stringOf(feed, "first_page");
    t.secondPage = stringOf(feed, "second_page");
    const cJSON* scan = member(r, "scan");
    t.scanFront = scanFrom(member(scan, "front"));
    t.scanBack = scanFrom(member(scan, "back"));
    const cJSON* cf = cJSON_GetObjectItemCaseSensitive(member(scan, "front"), "colour_response");
    const cJSON* cb = cJSON_GetObjectItemCaseSensitive(member(scan, "back"), "colour_response");
    if (cf != nullptr && cb != nullptr) {
        t.colourFront = colourFrom(cf);
        t.colourBack = colourFrom(cb);
    }
    const cJSON* items = member(r, "items");
    const cJSON* it = nullptr;
    cJSON_ArrayForEach(it, items) {
        ItemTruth item;
        item.side = static_cast<int>(numberOf(it, "side"));
        item.group = static_cast<int>(numberOf(it, "group"));
        item.number = static_cast<int>(numberOf(it, "number"));
        item.type = static_cast<int>(numberOf(it, "type"));
        item.intended = stringOf(it, "intended");
        item.residue = stringOf(it, "residue");
        item.options = static_cast<int>(item.intended.size());
        const auto tag = tagFromName(stringOf(it, "tag"));
        if (!tag || item.residue.size() != item.intended.size()) {
            throw std::runtime_error("truth item " + std::to_string(item.number) + " is malformed");
        }
        item.tag = *tag;
        item.smudged = cJSON_IsTrue(cJSON_GetObjectItem(it, "smudge"));
        t.plan.items.push_back(item);
    }
    return t;
}

}  // namespace sheetgen
