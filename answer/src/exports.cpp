// The library's exports: short forwarding functions that validate their
// pointers, run the C++ code inside a try and answer failures with 0.
#include "bubblis.h"

#include "reading_document.h"
#include "recognition.h"
#include "template_reading.h"
#include "transforms.h"
#include "work_record.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

using bubblis::WorkRecord;

// The template the test entry reads a page against.
void fillBuiltInTemplate(WorkRecord& record) {
    for (bubblis::SideRecord& side : record.sides) {
        side.anchorCount = 3;
        side.anchors[0] = {102.0, 63.0, 28, 28};
        side.anchors[1] = {102.0, 2213.0, 28, 28};
        side.anchors[2] = {1528.0, 63.0, 28, 28};
    }
    bubblis::SideRecord& front = record.sides[0];
    front.admission.type = 1;
    front.admission.columns = 8;
    front.groupCount = 6;
    front.subjectCount = 10;
}

}  // namespace

extern "C" {

int32_t BubblisDoubleJson(const char* front_path, const char* back_path, char* document) {
    try {
        if (document == nullptr || document[0] == '\0') {
            return 0;
        }
        const std::size_t templateLength = std::strlen(document);
        auto record = std::make_unique<WorkRecord>();
        if (bubblis::readTemplate(document, *record) != bubblis::TemplateResult::Read) {
            return 0;
        }
        bubblis::recogniseSides(*record, front_path ? front_path : "", back_path ? back_path : "");
        const auto reading = bubblis::printReading(*record);
        if (!reading || !bubblis::writeOverTemplate(*reading, document, templateLength)) {
            return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

unsigned char FitTemp(int32_t* point, const double* transform) {
    if (point == nullptr || transform == nullptr) {
        return 0;
    }
    int x = point[0];
    int y = point[1];
    bubblis::transformPoint(x, y, transform);
    point[0] = x;
    point[1] = y;
    return 1;
}

unsigned char MaskPoisition(BubblisAnchorSet first, BubblisAnchorSet second, double* transform) {
    if (transform == nullptr || first.count != second.count || first.count < 3) {
        return 0;
    }
    std::array<bubblis::PointPair, 3> pairs{};
    for (int i = 0; i < 3; ++i) {
        pairs[i] = {
            static_cast<float>(first.corners[i][0]), static_cast<float>(first.corners[i][1]),
            static_cast<float>(second.corners[i][0]), static_cast<float>(second.corners[i][1])};
    }
    const auto solved = bubblis::affineFromThreePairs(pairs);
    if (!solved) {
        return 0;
    }
    std::memcpy(transform, solved->data(), sizeof(double) * 6);
    return 1;
}

unsigned char Bubblis(const char* image_path) {
    std::unique_ptr<WorkRecord> record;
    try {
        record = std::make_unique<WorkRecord>();
    } catch (...) {
        return 0;
    }
    try {
        fillBuiltInTemplate(*record);
        const std::string path = image_path ? image_path : "";
        bubblis::recogniseSides(*record, path, path);
    } catch (...) {
        // Recognition errors are not reported by the test entry.
    }
    return 1;
}

unsigned char Init(void) {
    return 1;
}

unsigned char Shutdown(void) {
    return 1;
}

int32_t add(int32_t, int32_t, char* buffer) {
    if (buffer != nullptr) {
        for (int i = 0; i < 500; ++i) {
            buffer[i] = static_cast<char>('0' + i % 10);
        }
    }
    return 1;
}

}  // extern "C"
