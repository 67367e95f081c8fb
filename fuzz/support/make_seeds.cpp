// Writes the seed inputs of the recognition targets into a corpus folder:
// the built-in layouts' templates, fragment requests on layout 1's regions,
// and small images in every format the libraries decode, with headers that
// declare pages past the decoding limit. Run by scripts/fuzz.sh --seeds.
#include "documents.h"
#include "generator.h"
#include "layout_plans.h"

#include <cjson/cJSON.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes) {
    // The corpus/target folders are created on the first write into them; later writes find them
    // already there.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string encoded(const char* extension, const cv::Mat& image,
                    const std::vector<int>& parameters = {}) {
    std::vector<unsigned char> bytes;
    // parameters go straight to imencode, for example {cv::IMWRITE_JPEG_QUALITY, 80} for the
    // quarter-size JPEG seed.
    cv::imencode(extension, image, bytes, parameters);
    return std::string(bytes.begin(), bytes.end());
}

// The text of a box key of the first side, "" when it is missing.
std::string firstBox(const cJSON* side, const char* arrayKey, const char* key) {
    // With arrayKey null, key is read from side itself; otherwise it is read from the named
    // member, and when that member is an array only element 0 is used.
    const cJSON* holder = arrayKey == nullptr ? side : cJSON_GetObjectItem(side, arrayKey);
    if (cJSON_IsArray(holder)) {
        holder = cJSON_GetArrayItem(holder, 0);
    }
    const cJSON* value = cJSON_GetObjectItem(holder, key);
    // A missing member or a non-string value ends as "".
    return cJSON_IsString(value) ? value->valuestring : "";
}

// "x,y&w,h" -> "x1 y1 x2 y2" with a margin around the box.
std::string regionLine(const std::string& box) {
    int x = 0, y = 0, w = 0, h = 0;
    // For example, "120,340&60,30" gives x=120, y=340, w=60, h=30 and, with the margin of 10, the
    // line "110 330 190 380". Text that does not hold four integers gives a region far larger than
    // any page.
    if (std::sscanf(box.c_str(), "%d,%d&%d,%d", &x, &y, &w, &h) != 4) {
        return "0 0 100000 100000";
    }
    const int margin = 10;
    return std::to_string(x - margin) + " " + std::to_string(y - margin) + " " +
           std::to_string(x + w + margin) + " " + std::to_string(y + h + margin);
}

// Every number inside a quoted text holding a comma (the positions and
// sizes, not the settings) gets `prefix` in front of its digits: positions
// near the int limits, as a damaged or hostile template gives them.
std::string withExtremePositions(const std::string& text, const std::string& prefix) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('"', at);
        // close is searched only when an opening quote was found. Without a pair, the rest of text
        // is copied unchanged.
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        // Everything up to and including the opening quote is copied as is.
        out += text.substr(at, open + 1 - at);
        const std::string inside = text.substr(open + 1, close - open - 1);
        // Quoted texts without a comma, such as keys and plain settings, are copied untouched.
        if (inside.find(',') == std::string::npos) {
            out += inside;
        } else {
            for (std::size_t i = 0; i < inside.size(); ++i) {
                const bool digit = inside[i] >= '0' && inside[i] <= '9';
                // The prefix goes only before the first digit of each run. For example,
                // "12,5&30,40" with "2147483" becomes "214748312,21474835&214748330,214748340".
                if (digit && (i == 0 || inside[i - 1] < '0' || inside[i - 1] > '9')) {
                    out += prefix;
                }
                out += inside[i];
            }
        }
        out += '"';
        // Scanning resumes after the closing quote, so the next quote opens a new quoted text.
        at = close + 1;
    }
    return out;
}

void templateSeeds(const fs::path& corpus) {
    // Every built-in layout's template goes to both template targets. Only layout 1 also gets the
    // three variants with changed positions.
    for (int id : sheetgen::builtInLayoutIds()) {
        const std::string text =
            sheetgen::templateJson(sheetgen::builtInLayout(id), "title_front.png");
        for (const char* target : {"corvex_template", "bubblis_template"}) {
            const std::string name = "layout" + std::to_string(id);
            writeFile(corpus / target / (name + ".json"), text);
            if (id == 1) {
                writeFile(corpus / target / (name + "-huge-positions.json"),
                          withExtremePositions(text, "2147483"));
                writeFile(corpus / target / (name + "-beyond-int-positions.json"),
                          withExtremePositions(text, "99999999"));
                writeFile(corpus / target / (name + "-negative-positions.json"),
                          withExtremePositions(text, "-2147483"));
            }
        }
    }
}

void descriptionSeeds(const fs::path& corpus) {
    const std::string text = sheetgen::templateJson(sheetgen::builtInLayout(1), "title_front.png");
    // The generated layout-1 template is parsed again to take the first side's boxes. root owns
    // everything side points into, so it is deleted only after the last firstBox call.
    cJSON* root = cJSON_Parse(text.c_str());
    const cJSON* side = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "s_Infos"), 0);
    std::string anchor = firstBox(side, nullptr, "loc_Rs");
    // loc_Rs can hold several boxes separated by ';', and only the first is kept. When there is no
    // ';', find gives npos and the whole text stays.
    anchor = anchor.substr(0, anchor.find(';'));
    const fs::path folder = corpus / "lattor_description";
    // Each seed is a region line, a newline, then a description JSON, matching how the description
    // target splits its input at the first newline.
    writeFile(folder / "anchor.txt", regionLine(anchor) + "\n{}");
    writeFile(folder / "admission.txt",
              regionLine(firstBox(cJSON_GetObjectItem(side, "zkz_Info"), nullptr, "zkz_R")) +
                  "\n{\"zkz_Info\":{\"zkz_P_Type\":1,\"zkz_P_Style\":1}}");
    writeFile(folder / "questions.txt",
              regionLine(firstBox(side, "sub_Infos", "sub_R")) +
                  "\n{\"sub_Infos\":[{\"sub_Index\":1,\"sub_P_Layout\":1,\"sub_P_Style\":1}]}");
    writeFile(folder / "optionals.txt",
              regionLine(firstBox(side, "sub_Infos", "sub_R")) +
                  "\n{\"subj_Optionals\":[{\"subj_Index\":1,\"subj_P_Style\":1}]}");
    cJSON_Delete(root);
}

// A JPEG of one start-of-frame and nothing else, declaring width x height.
std::string jpegHeaderOnly(int width, int height) {
    std::string bytes = "\xFF\xD8\xFF\xC0";
    const unsigned char frame[] = {0x00,
                                   0x11,
                                   8,
                                   static_cast<unsigned char>(height >> 8),
                                   static_cast<unsigned char>(height),
                                   static_cast<unsigned char>(width >> 8),
                                   static_cast<unsigned char>(width),
                                   3,
                                   1,
                                   0x22,
                                   0,
                                   2,
                                   0x11,
                                   1,
                                   3,
                                   0x11,
                                   1};
    bytes.append(reinterpret_cast<const char*>(frame), sizeof frame);
    // The end marker follows the frame directly, so no scan data backs the declared size.
    return bytes + "\xFF\xD9";
}

void imageSeeds(const fs::path& corpus) {
    const sheetgen::Layout layout = sheetgen::builtInLayout(1);
    sheetgen::ScanOptions scan;
    scan.clean = true;
    const sheetgen::GeneratedSheet sheet =
        sheetgen::generateSheet(layout, 1, 1, sheetgen::MarkOptions{}, scan);
    cv::Mat small;
    // INTER_AREA shrinks the page to 0.25 and 0.08 of its size, keeping the seeds small.
    cv::resize(sheet.firstPage, small, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    cv::Mat tiny;
    cv::resize(sheet.firstPage, tiny, cv::Size(), 0.08, 0.08, cv::INTER_AREA);
    cv::Mat colour;
    // The colour copy gives the BMP seed three channels, while the other tiny seeds stay
    // single-channel.
    cv::cvtColor(tiny, colour, cv::COLOR_GRAY2BGR);
    // Both are 280 rows by 200 columns of a single value.
    const cv::Mat black(280, 200, CV_8UC1, cv::Scalar(0));
    const cv::Mat white(280, 200, CV_8UC1, cv::Scalar(255));

    // A PNG whose header declares 20000 x 20000 pixels over a tiny image.
    std::string hugePng = encoded(".png", tiny);
    const unsigned char side[] = {0x00, 0x00, 0x4E, 0x20};  // 20000, big-endian
    // In a PNG, the IHDR width and height are the big-endian words at byte offsets 16 and 20, so
    // both are overwritten with 20000.
    hugePng.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    hugePng.replace(20, 4, reinterpret_cast<const char*>(side), 4);

    const std::vector<std::pair<std::string, std::string>> images = {
        {"sheet-quarter.jpg", encoded(".jpg", small, {cv::IMWRITE_JPEG_QUALITY, 80})},
        {"sheet-tiny.png", encoded(".png", tiny)},
        {"sheet-tiny-colour.bmp", encoded(".bmp", colour)},
        {"sheet-tiny.tif", encoded(".tiff", tiny)},
        {"sheet-tiny.pgm", encoded(".pgm", tiny)},
        {"black.png", encoded(".png", black)},
        {"white.png", encoded(".png", white)},
        {"declares-51520x20000.jpg", jpegHeaderOnly(51520, 20000)},
        {"declares-20000x20000.png", hugePng},
    };
    // The same set of image files goes to each of the three image targets.
    for (const char* target : {"corvex_image", "bubblis_image", "lattor_image"}) {
        for (const auto& [name, bytes] : images) {
            writeFile(corpus / target / name, bytes);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus folder, is required; otherwise the usage line is printed
    // and the exit status is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds CORPUS_DIR\n");
        return 2;
    }
    const fs::path corpus(argv[1]);
    // Each step writes under its own target folders inside corpus.
    templateSeeds(corpus);
    descriptionSeeds(corpus);
    imageSeeds(corpus);
    return 0;
}
