// The colour a paper is printed in, as its template document declares it.
// Answer sheets are mostly printed in a colour the scanner can leave out of
// the page (red or blue-green ink), so that only the pencil marks remain.
#pragma once

#include <QString>

namespace tallisk {

enum class TPrintColour { Unknown, Black, Red, BlueGreen };

// The template's top-level "print_Color": "black", "red" or "blue-green"
// (case and surrounding spaces aside). Unknown when the key is missing,
// holds another value or the text is not a JSON object.
TPrintColour PrintColourOfTemplate(const QString& templateText);

// True for a print the scanner or the recognisers can drop.
inline bool IsColouredPrint(TPrintColour print) {
    return print == TPrintColour::Red || print == TPrintColour::BlueGreen;
}

}  // namespace tallisk
