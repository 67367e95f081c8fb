// The shared library as a template-making tool loads it: through dlopen, with
// the fragments released by the cJSON_free found through the same handle.
#include "lattor.h"

#include "nets_calls.h"
#include "sample_sheets.h"
#include "shared_library.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using FragmentExport = char* (*)(const char*, int32_t, int32_t, int32_t, int32_t, const char*);
using CodeExport = unsigned char (*)(const char*, int32_t, int32_t, int32_t, int32_t, char*,
                                     LattorCodeRecord*);
using RectExport = unsigned char (*)(const char*, int32_t*, int32_t*, int32_t*, int32_t*, double*);
using FreeExport = void (*)(void*);

// The library's entries by their types.
class Library {
  public:
    // Holds the SharedLibrary by reference rather than by copy, so every accessor below looks its
    // entry up through that same handle.
    explicit Library(const test_support::SharedLibrary& library) : library_(library) {}

    void* symbol(const char* name) const { return library_.symbol(name); }
    bool loaded() const { return library_.isOpen(); }
    const std::string& error() const { return library_.error(); }

    // The five fragment exports share one signature: the image path, the region's two corners and
    // a JSON description in, and a library-allocated string or null out. That is why this accessor
    // takes the export's name, while the other three are fixed.
    FragmentExport fragment(const char* name) const { return library_.entry<FragmentExport>(name); }
    CodeExport code() const { return library_.entry<CodeExport>("get_2Dcode"); }
    RectExport bigRect() const { return library_.entry<RectExport>("get_big_rect"); }
    // cJSON_free is taken from the library's own handle, so the text a fragment export allocates
    // is released by the library it came from, not by whatever cJSON the test binary links.
    FreeExport release() const { return library_.entry<FreeExport>("cJSON_free"); }

  private:
    const test_support::SharedLibrary& library_;
};

// The function-local static opens the library once, on first use, and every test shares it,
// including the threads in CallsOnSeveralThreadsAgree. C++ makes the static's first initialisation
// thread-safe.
const Library& library() {
    static const Library lib(test_support::SharedLibrary::opened(LATTOR_LIBRARY_PATH));
    return lib;
}

// Every export that returns a JSON fragment, checked together by the existence and failure tests.
const char* const kFragmentExports[] = {"get_Location_nets", "get_ZKZ_nets", "get_Sub_nets",
                                        "Reget_Sub_nets", "get_Subj_Optionals_nets"};

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Calls a fragment export; the text is copied, parsed and released.
struct Answer {
    // Stays true only when the export returned null; then text is empty and json is null. When the
    // export answers with text that is not valid JSON, null is false and json is still null.
    bool null = true;
    std::string text;
    Json json{nullptr, cJSON_Delete};
};

// The exports take corners, not a size: x and y of the top-left, then br(), which lies one past
// the region. For example, Rect(100, 100, 200, 200) is passed as 100, 100, 300, 300.
Answer call(const char* name, const std::string& path, const cv::Rect& region,
            const char* description = "{}") {
    Answer answer;
    char* text = library().fragment(name)(path.c_str(), region.x, region.y, region.br().x,
                                          region.br().y, description);
    if (text != nullptr) {
        answer.null = false;
        // The text must be copied before release, because the pointer is invalid afterwards; the
        // parse then works on the copy.
        answer.text = text;
        library().release()(text);
        answer.json.reset(cJSON_Parse(answer.text.c_str()));
    }
    return answer;
}

// Gives null when the key is absent or when object is itself null, so lookups chained on a failed
// parse fail their assertions rather than crash.
const cJSON* at(const cJSON* object, const char* key) {
    return cJSON_GetObjectItemCaseSensitive(object, key);
}

std::string textAt(const cJSON* object, const char* key) {
    const cJSON* value = at(object, key);
    // A missing or non-string member yields a marker that no expected value equals, so the
    // comparison fails with a readable message.
    return cJSON_IsString(value) ? value->valuestring : "<not a string>";
}

// The loaded check comes first because the symbol lookups mean nothing on a handle that failed to
// open. cJSON_Parse and cJSON_free must also be exported, so callers can use the library's own
// JSON functions.
TEST(Exports, SevenExportsAndTheJsonInterfaceThroughTheHandle) {
    ASSERT_TRUE(library().loaded()) << library().error();
    for (const char* name : kFragmentExports) {
        EXPECT_NE(library().symbol(name), nullptr) << name;
    }
    EXPECT_NE(library().symbol("get_2Dcode"), nullptr);
    EXPECT_NE(library().symbol("get_big_rect"), nullptr);
    EXPECT_NE(library().symbol("cJSON_free"), nullptr);
    EXPECT_NE(library().symbol("cJSON_Parse"), nullptr);
}

// ---- Failures -------------------------------------------------------------------

struct FailureCase {
    std::string name;
    // An empty path means the front page of sample sheet 1; any other value is a file name inside
    // the scratch folder.
    std::string path;
    cv::Rect region;
    // Prints only the name, so gtest reports the case by name and not as a byte dump of the
    // struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ExportFailures : public ::testing::TestWithParam<FailureCase> {};

// A failed call must leave every output untouched. The text buffer, the record and the angle are
// filled with sentinels first, and the code and rectangle exports must also return 0.
TEST_P(ExportFailures, NullAndZeroResults) {
    const FailureCase& c = GetParam();
    const std::string path = c.path.empty() ? samples::sampleSheet(1).frontPath
                                            : (samples::scratchFolder() / c.path).string();
    for (const char* name : kFragmentExports) {
        EXPECT_TRUE(call(name, path, c.region).null) << name;
    }
    char text[64] = "untouched";
    LattorCodeRecord record{7, 7, 7, 7, 7.0};
    EXPECT_EQ(library().code()(path.c_str(), c.region.x, c.region.y, c.region.br().x,
                               c.region.br().y, text, &record),
              0);
    EXPECT_STREQ(text, "untouched");
    // get_big_rect takes its corners by pointer as in/out values, so the unchanged x1 and angle
    // show that nothing was written on failure.
    int32_t x1 = c.region.x, y1 = c.region.y, x2 = c.region.br().x, y2 = c.region.br().y;
    double angle = 9.0;
    EXPECT_EQ(library().bigRect()(path.c_str(), &x1, &y1, &x2, &y2, &angle), 0);
    EXPECT_EQ(x1, c.region.x);
    EXPECT_EQ(angle, 9.0);
}

// The cases are named after where the region lies on the sheet. RegionAboveTheTop starts at y =
// -5, and EmptyRegion has width 0, so its two x corners are equal. The names double as test names,
// so they must stay unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ExportFailures,
    ::testing::Values(FailureCase{"MissingImage", "no-such-sheet.png", {100, 100, 200, 200}},
                      FailureCase{"RegionPastTheRightEdge", "", {1600, 100, 100, 100}},
                      FailureCase{"RegionAboveTheTop", "", {100, -5, 100, 100}},
                      FailureCase{"EmptyRegion", "", {100, 100, 0, 50}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// Each export refuses its own null argument: a null path for the fragments, a null text buffer for
// the code and a null angle for the rectangle.
TEST(ExportFailures, NullArgumentsAreRefused) {
    for (const char* name : kFragmentExports) {
        EXPECT_EQ(library().fragment(name)(nullptr, 0, 0, 100, 100, "{}"), nullptr) << name;
    }
    const std::string path = samples::sampleSheet(1).frontPath;
    LattorCodeRecord record{};
    EXPECT_EQ(library().code()(path.c_str(), 0, 0, 100, 100, nullptr, &record), 0);
    int32_t x1 = 0, y1 = 0, x2 = 100, y2 = 100;
    EXPECT_EQ(library().bigRect()(path.c_str(), &x1, &y1, &x2, &y2, nullptr), 0);
}

// The boundary lies between 9 and 10 pixels of width for the location and optionals exports. The
// question export answers a 9-wide region with an empty item list instead of null.
TEST(ExportFailures, NarrowRegions) {
    const auto& sheet = samples::sampleSheet(1);
    const cv::Rect anchor = sheet.layout.front.anchors.front();
    const cv::Rect nineWide(anchor.x, anchor.y - 10, 9, 50);
    EXPECT_TRUE(call("get_Location_nets", sheet.frontPath, nineWide).null);
    EXPECT_TRUE(call("get_Subj_Optionals_nets", sheet.frontPath, nineWide).null);
    const cv::Rect tenWide(anchor.x, anchor.y - 10, 10, 50);
    EXPECT_FALSE(call("get_Location_nets", sheet.frontPath, tenWide).null);
    // The question exports answer with a fragment whatever the region's size.
    const Answer questions = call("get_Sub_nets", sheet.frontPath, nineWide);
    ASSERT_FALSE(questions.null);
    EXPECT_EQ(questions.text, R"({"sub_Infos":[{"sub_Items":[]}]})");
}

// An area with no bubble grid makes the admission export return null, not an empty fragment.
TEST(ExportFailures, RegionWithoutGridGivesNoAdmissionFragment) {
    const auto& sheet = samples::sampleSheet(1);
    EXPECT_TRUE(call("get_ZKZ_nets", sheet.frontPath, cv::Rect(200, 2150, 300, 100)).null);
}

// ---- Fragments from a sample sheet -------------------------------------------------

TEST(Exports, AnchorFragment) {
    // A region 40 px larger than back anchor 3 must give loc_Rs as "x,y&w,h" of the anchor box 2
    // px larger each way; the detection file shows why it is 2 px larger.
    const auto& sheet = samples::sampleSheet(1);
    const cv::Rect anchor = sheet.layout.back.anchors[3];
    const Answer answer = call("get_Location_nets", sheet.backPath, samples::grown(anchor, 40));
    ASSERT_FALSE(answer.null);
    const cv::Rect box = samples::grown(anchor, 2);
    EXPECT_EQ(answer.text, R"({"sub_Infos":[{"loc_Rs":")" + std::to_string(box.x) + "," +
                               std::to_string(box.y) + "&" + std::to_string(box.width) + "," +
                               std::to_string(box.height) + R"("}]})");
    // A region without a mark still gives a fragment, with loc_Rs empty.
    const Answer empty = call("get_Location_nets", sheet.backPath, cv::Rect(1300, 200, 200, 80));
    EXPECT_EQ(empty.text, R"({"sub_Infos":[{"loc_Rs":""}]})");
}

// The region runs from 7 px above the first bubble row to 10 px below the frame, and 10 px wider
// on each side. zkz_P_Type is passed as the string "3" and must come back as the number 3.
TEST(Exports, AdmissionFragment) {
    const auto& sheet = samples::sampleSheet(1);
    const sheetgen::AdmissionGeom& a = *sheet.layout.front.admission;
    const int top = a.bubbles[0][0].y - 7;
    const cv::Rect region(a.frame.x - 10, top, a.frame.width + 20, a.frame.br().y + 10 - top);
    const Answer answer = call("get_ZKZ_nets", sheet.frontPath, region,
                               R"({"zkz_Info":{"zkz_P_Type":"3","zkz_P_Style":2}})");
    ASSERT_FALSE(answer.null);
    ASSERT_NE(answer.json, nullptr) << answer.text;
    const cJSON* info = at(answer.json.get(), "zkz_Info");
    std::vector<std::string> members;
    // cJSON keeps members in insertion order, so walking the children checks both the key names
    // and their order.
    for (const cJSON* m = info->child; m; m = m->next) {
        members.emplace_back(m->string);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"zkz_R", "zkz_C", "zkz_Type", "zkz_P_Type",
                                                 "zkz_P_Style", "zkz_P_W", "zkz_P_H", "zkz_Ps"}));
    EXPECT_EQ(at(info, "zkz_C")->valueint, a.columns);
    EXPECT_EQ(at(info, "zkz_Type")->valueint, 1);
    EXPECT_EQ(at(info, "zkz_P_Type")->valueint, 3);
    EXPECT_EQ(at(info, "zkz_P_Style")->valueint, 2);
    const cJSON* columns = at(info, "zkz_Ps");
    ASSERT_EQ(cJSON_GetArraySize(columns), a.columns);
    for (int c = 0; c < a.columns; ++c) {
        const cJSON* column = cJSON_GetArrayItem(columns, c);
        // Each column's zkz_item_R is the zero box "0,0&0,0". zkz_item_Ps is "x,y;x,y;…": stoi
        // reads x up to the comma, and y is read from the text after it.
        EXPECT_EQ(textAt(column, "zkz_item_R"), "0,0&0,0");
        // Ten corners, each a few pixels up and left of its printed bubble.
        std::istringstream points(textAt(column, "zkz_item_Ps"));
        std::string point;
        int d = 0;
        while (std::getline(points, point, ';')) {
            const int x = std::stoi(point);
            const int y = std::stoi(point.substr(point.find(',') + 1));
            // Stops before a surplus point would index bubbles[c] past its ten digits.
            ASSERT_LT(d, 10);
            EXPECT_NEAR(x, a.bubbles[c][d].x - 3, 2) << "column " << c << " digit " << d;
            EXPECT_NEAR(y, a.bubbles[c][d].y - 3, 2) << "column " << c << " digit " << d;
            ++d;
        }
        EXPECT_EQ(d, 10);
    }
}

// The description holds two sub_Infos elements. The answer's index 2, layout 1 and style 1 come
// from the second one, and its style is given as the string "1" but read back as a number.
// sub_Name is fixed text, not taken from the description.
TEST(Exports, QuestionFragmentUsesTheLastDescriptionElement) {
    const auto& sheet = samples::sampleSheet(1);
    const sheetgen::GroupGeom& group = sheet.layout.front.groups[1];
    const Answer answer = call("get_Sub_nets", sheet.frontPath, samples::grown(group.bounds(), 15),
                               R"({"sub_Infos":[{"sub_Index":9,"sub_P_Layout":2,"sub_P_Style":2},)"
                               R"({"sub_Index":2,"sub_P_Layout":1,"sub_P_Style":"1"}]})");
    ASSERT_NE(answer.json, nullptr) << answer.text;
    const cJSON* g = cJSON_GetArrayItem(at(answer.json.get(), "sub_Infos"), 0);
    EXPECT_EQ(at(g, "sub_Index")->valueint, 2);
    EXPECT_EQ(at(g, "sub_P_Layout")->valueint, 1);
    EXPECT_EQ(at(g, "sub_P_Style")->valueint, 1);
    EXPECT_EQ(textAt(g, "sub_Name"), "选择题");
    const cJSON* items = at(g, "sub_Items");
    ASSERT_EQ(cJSON_GetArraySize(items), static_cast<int>(group.items.size()));
    for (std::size_t i = 0; i < group.items.size(); ++i) {
        const cJSON* item = cJSON_GetArrayItem(items, static_cast<int>(i));
        const sheetgen::ItemGeom& expected = group.items[i];
        EXPECT_EQ(textAt(item, "sub_Item_Num"), std::to_string(expected.number));
        EXPECT_EQ(at(item, "sub_Item_Type")->valueint, 0);
        std::string options;
        // Options are lettered from 'A' by position and joined with ';'. For example, options at
        // (10, 20) and (40, 20) give "A:10,20;B:40,20".
        for (std::size_t o = 0; o < expected.options.size(); ++o) {
            options += std::string(o ? ";" : "") + static_cast<char>('A' + o) + ":" +
                       std::to_string(expected.options[o].x) + "," +
                       std::to_string(expected.options[o].y);
        }
        EXPECT_EQ(textAt(item, "sub_Item_Ps"), options);
    }
}

// Both the reget export and the inside-optionals export number their single item "0". Each ':' in
// the option string marks one option, so counting them checks that every option was found.
TEST(Exports, RegetAndInsideOptionalsNumberTheirItemZero) {
    const auto& sheet = samples::sampleSheet(1);
    const sheetgen::ItemGeom& question = sheet.layout.front.groups[0].items[2];
    // |= takes the union of rectangles, so row is the smallest box around the number and all
    // options.
    cv::Rect row = question.numberBox;
    for (const cv::Rect& option : question.options) {
        row |= option;
    }
    const cv::Rect region = samples::grown(row, 8);
    const Answer reget =
        call("Reget_Sub_nets", sheet.frontPath, region,
             R"({"sub_Infos":[{"sub_Index":1,"sub_P_Layout":1,"sub_P_Style":1}]})");
    ASSERT_NE(reget.json, nullptr) << reget.text;
    const cJSON* item = cJSON_GetArrayItem(
        at(cJSON_GetArrayItem(at(reget.json.get(), "sub_Infos"), 0), "sub_Items"), 0);
    ASSERT_NE(item, nullptr) << reget.text;
    EXPECT_EQ(textAt(item, "sub_Item_Num"), "0");
    const std::string regetOptions = textAt(item, "sub_Item_Ps");
    EXPECT_EQ(std::count(regetOptions.begin(), regetOptions.end(), ':'),
              static_cast<long>(question.options.size()));

    // This region covers the options only, without the question number, matching subj_P_Inside 1
    // in the description.
    cv::Rect optionsOnly = question.options.front();
    for (const cv::Rect& option : question.options) {
        optionsOnly |= option;
    }
    const Answer inside =
        call("get_Subj_Optionals_nets", sheet.frontPath, samples::grown(optionsOnly, 8),
             R"({"subj_Optionals":[{"subj_P_Layout":1,"subj_P_Inside":1,"subj_P_Style":1}]})");
    ASSERT_NE(inside.json, nullptr) << inside.text;
    const cJSON* group = cJSON_GetArrayItem(at(inside.json.get(), "subj_Optionals"), 0);
    const cJSON* only = cJSON_GetArrayItem(at(group, "subj_GItems"), 0);
    ASSERT_NE(only, nullptr) << inside.text;
    EXPECT_EQ(textAt(only, "subj_GItem_Num"), "0");
    EXPECT_EQ(textAt(only, "subj_GItem_Num_R"), "0,0&0,0");
    const std::string insideOptions = textAt(only, "subj_GItem_P");
    EXPECT_EQ(insideOptions.substr(0, 2), "A:");
    EXPECT_EQ(std::count(insideOptions.begin(), insideOptions.end(), ':'),
              static_cast<long>(question.options.size()));
}

// The region is the page-code area grown by 20; a decoded code returns 1, with the text and a
// record whose x and width match the printed code.
TEST(Exports, CodeAndMainRectangle) {
    const auto& sheet = samples::sampleSheet(1);
    const cv::Rect region = samples::grown(sheet.layout.front.pageCodeArea, 20);
    char text[128] = {};
    LattorCodeRecord record{};
    ASSERT_EQ(library().code()(sheet.frontPath.c_str(), region.x, region.y, region.br().x,
                               region.br().y, text, &record),
              1);
    EXPECT_EQ(std::string(text), sheet.layout.paperCode);
    EXPECT_NEAR(record.x, sheet.layout.front.pageCode.x, 2);
    EXPECT_NEAR(record.width, sheet.layout.front.pageCode.width, 3);

    // A region without a code: the empty text and a zero box.
    ASSERT_EQ(library().code()(sheet.frontPath.c_str(), 300, 2000, 600, 2100, text, &record), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(record.width, 0);
    EXPECT_EQ(record.height, 0);
    EXPECT_EQ(record.angle, 0.0);

    // The corners start as a search region and come back as the found rectangle. The angle starts
    // at a sentinel of 99 and must come back near zero.
    int32_t x1 = 200, y1 = 900, x2 = 800, y2 = 1200;
    double angle = 99;
    ASSERT_EQ(library().bigRect()(sheet.frontPath.c_str(), &x1, &y1, &x2, &y2, &angle), 1);
    EXPECT_LT(std::abs(angle), 1.0);
    EXPECT_NEAR(x2 - x1, sheet.layout.front.pageCode.width, 3);
    EXPECT_NEAR(y2 - y1, sheet.layout.front.pageCode.height, 3);
}

// The lone call comes first and must contain item 10, so the threads are compared with a non-empty
// result. results is sized before any thread starts, so each thread writes only its own slot and
// nothing reallocates. t is captured by value because the loop variable changes.
TEST(Exports, CallsOnSeveralThreadsAgree) {
    const auto& sheet = samples::sampleSheet(2);
    const sheetgen::GroupGeom& group = sheet.layout.front.groups[0];
    const cv::Rect region = samples::grown(group.bounds(), 15);
    const char* description = R"({"sub_Infos":[{"sub_Index":1,"sub_P_Layout":1,"sub_P_Style":1}]})";
    const std::string alone = call("get_Sub_nets", sheet.frontPath, region, description).text;
    ASSERT_NE(alone.find(R"("sub_Item_Num":"10")"), std::string::npos) << alone;
    std::vector<std::string> results(3);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            results[t] = call("get_Sub_nets", sheet.frontPath, region, description).text;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const std::string& result : results) {
        EXPECT_EQ(result, alone);
    }
}

// ---- Trace files -----------------------------------------------------------------

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Tracing is switched by LATTOR_TRACE_DIR. While it is unset the folder stays empty, and it is
// unset again afterwards so later tests write no traces. The location export gets "loc", which is
// not JSON, and still traces it verbatim.
TEST(TraceFiles, WrittenOnlyIntoTheNamedFolder) {
    const auto& sheet = samples::sampleSheet(1);
    const sheetgen::AdmissionGeom& a = *sheet.layout.front.admission;
    const cv::Rect region = samples::grown(a.frame, 20);
    const char* description = R"({"zkz_Info":{"zkz_P_Type":"3","zkz_P_Style":2}})";
    const std::filesystem::path folder = samples::scratchFolder() / "trace";
    std::filesystem::create_directories(folder);

    ::unsetenv("LATTOR_TRACE_DIR");
    ASSERT_FALSE(call("get_ZKZ_nets", sheet.frontPath, region, description).null);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    ::setenv("LATTOR_TRACE_DIR", folder.c_str(), 1);
    const Answer answer = call("get_ZKZ_nets", sheet.frontPath, region, description);
    const Answer anchor = call("get_Location_nets", sheet.frontPath,
                               samples::grown(sheet.layout.front.anchors[0], 30), "loc");
    ::unsetenv("LATTOR_TRACE_DIR");

    EXPECT_EQ(contentsOf(folder / "Json_input.txt"), std::string(description) + "\n");
    EXPECT_EQ(contentsOf(folder / "Json_analy.txt"), "zkz_P_Type: 3\nzkz_P_Style: 2\n");
    // The output trace is written with a leading space, unlike the others.
    EXPECT_EQ(contentsOf(folder / "Json_out.txt"), " " + answer.text + "\n");
    EXPECT_EQ(contentsOf(folder / "Loc_Json_input.txt"), "loc\n");
    EXPECT_EQ(contentsOf(folder / "Loc_Json_output.txt"), anchor.text + "\n");
}

// Calls lattor::netsFragment directly with a TraceFiles object in place of the environment
// variable. Both calls trace their parsed values and output, so the analysis and output files hold
// two copies. The second element has no layout or style, which shows as 0.
TEST(TraceFiles, QuestionValuesPerElement) {
    const auto& sheet = samples::sampleSheet(1);
    const std::filesystem::path folder = samples::scratchFolder() / "trace-questions";
    std::filesystem::create_directories(folder);
    const lattor::TraceFiles trace(folder);
    const char* description =
        R"({"sub_Infos":[{"sub_Index":1,"sub_P_Layout":1,"sub_P_Style":1},{"sub_Index":2}]})";
    const auto selection = samples::selectionOf(sheet.frontPath, cv::Rect(100, 2100, 50, 50));
    ASSERT_TRUE(lattor::netsFragment(lattor::NetsKind::Questions, selection, description, trace));
    ASSERT_TRUE(
        lattor::netsFragment(lattor::NetsKind::RegetQuestions, selection, description, trace));
    // The reget call does not trace its description.
    EXPECT_EQ(contentsOf(folder / "Sub_Json_input.txt"), std::string(description) + "\n");
    const std::string values =
        "sub_Infos count: 2\nsub_Index: 1\nsub_P_Layout: 1\nsub_P_Style: 1\n"
        "sub_Index: 2\nsub_P_Layout: 0\nsub_P_Style: 0\n";
    EXPECT_EQ(contentsOf(folder / "Sub_Json_analy.txt"), values + values);
    EXPECT_EQ(contentsOf(folder / "Sub_Json_output.txt"),
              std::string(R"({"sub_Infos":[{"sub_Items":[]}]})") + "\n" +
                  R"({"sub_Infos":[{"sub_Items":[]}]})" + "\n");
}

// ---- The command-line form -----------------------------------------------------------

TEST(NetsCommand, KindsAndOutputs) {
    const auto& sheet = samples::sampleSheet(1);
    const auto anchor =
        samples::selectionOf(sheet.frontPath, samples::grown(sheet.layout.front.anchors[0], 30));
    const auto fragment = lattor::netsCommand("location", anchor, nullptr);
    ASSERT_TRUE(fragment.has_value());
    EXPECT_EQ(fragment->rfind(R"({"sub_Infos":[{"loc_Rs":")", 0), 0u) << *fragment;

    const auto code = lattor::netsCommand(
        "code",
        samples::selectionOf(sheet.frontPath, samples::grown(sheet.layout.front.pageCodeArea, 20)),
        nullptr);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(code->find(R"("text":")" + sheet.layout.paperCode + "\""), std::string::npos)
        << *code;

    const auto frame = lattor::netsCommand("frame", anchor, nullptr);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->rfind(R"({"left":)", 0), 0u) << *frame;

    // An unknown kind gives no output, and isNetsCommandKind accepts exactly the seven names
    // listed.
    EXPECT_FALSE(lattor::netsCommand("grid", anchor, nullptr).has_value());
    EXPECT_FALSE(lattor::isNetsCommandKind("grid"));
    for (const char* kind : {"location", "zkz", "sub", "reget", "subj", "code", "frame"}) {
        EXPECT_TRUE(lattor::isNetsCommandKind(kind)) << kind;
    }
}

}  // namespace
