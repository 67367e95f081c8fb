// Helpers shared by the fuzz targets: a scratch folder of the process, input
// bytes as files and texts, and one generated answer sheet to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A folder of this process, made at first use and removed at exit.
const std::string& scratchFolder();

// Works inside the scratch folder while it lives, so that relative paths of
// templates (the title image "title_front.png") resolve there; the fuzzer's
// own relative paths (its corpus folders) hold again afterwards.
class InScratch {
  public:
    InScratch();
    ~InScratch();
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;

  private:
    std::string previous_;
};

// Writes the bytes into scratchFolder()/name, replacing it; returns the path.
std::string writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string writeScratch(const std::string& name, const std::string& bytes);

// The input as a zero-terminated text (the input itself may hold zeros).
std::string textOf(const std::uint8_t* data, std::size_t size);

// One clean sheet of built-in layout 1 (seed 1), generated once: its pages as
// JPEG files, its template with the title image "title_front.png" beside them.
struct GeneratedSheet {
    std::string frontJpeg;
    std::string backJpeg;
    std::string templateText;
};
const GeneratedSheet& generatedSheet();

// Writes the sheet's pages and title image afresh into the scratch folder (a
// recognition call may rewrite the pages it read) and returns their paths.
struct SheetFiles {
    std::string front;
    std::string back;
};
SheetFiles writeSheetFiles();

}  // namespace fuzz
