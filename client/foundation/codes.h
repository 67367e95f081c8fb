// Reading of a sheet's printed codes with ZXing-cpp: the admission-number
// barcode and the paper code (pipeline/paper_code adds the engine's reader as
// the paper code's fallback).
#pragma once

#include <QString>

namespace tallisk {

enum BarcodeKind : int {
    BarcodeAdmissionNumber = 1,  // linear codes; the first one found
    BarcodePaperCode = 2,        // QR codes of the paper-code form, with direction
};

// True for a paper code: starts with "20" and holds exactly three "_".
bool IsPaperCodeText(const QString& text);

// Kind 1: the text of the first code found on the image. Kind 2: the first
// QR code of the paper-code form as text + ";" + its reading direction
// (1 left to right, 2 top to bottom, 4 right to left, 8 bottom to top).
// Empty when nothing qualifies or the image cannot be read.
QString ReadBarcodeText(const QString& imagePath, int kind);

// The printed paper code of a sheet: from the front (";A" appended) or else
// the back (";B"), after the direction; with `onlyCode` the text alone. Empty
// when neither side holds one.
QString ReadPrintedPaperCode(const QString& frontPath, const QString& backPath, bool onlyCode);

}  // namespace tallisk
