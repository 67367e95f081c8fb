// The engine's binary-structure recognition entries.
#include "corvex_paper.h"

#include "paper_struct_corvex.h"

extern "C" {

CORVEX_API int RecognizePaper(const char* image_path, CorvexPaper paper, CorvexPaper* result) {
    try {
        return corvex::recognizePaperInto(image_path, paper, result,
                                          corvex::PaperVariant::Pipeline);
    } catch (...) {
        return 0;
    }
}

CORVEX_API int RecognizePaper_DWD(const char* image_path, CorvexPaper paper, CorvexPaper* result) {
    try {
        return corvex::recognizePaperInto(image_path, paper, result, corvex::PaperVariant::Anchors);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
