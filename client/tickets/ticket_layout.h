// The admission ticket's layout, read from Report/Zkz.json in the
// installation folder. Every length is in millimetres.
//
//   {
//     "label":   { "width": 40, "height": 30 },          the label (and page) size
//     "margins": { "left": 1.5, "top": 1.5, "right": 1.5, "bottom": 1.5 },
//     "fields": [                                        texts, drawn in this order
//       { "text": "考场:{room} {seat}",                  {room} {seat} {class} {name}
//         "x": 0, "y": 0, "width": 37, "height": 4.5,    {number}; the box is measured
//         "font": { "family": "WenQuanYi Micro Hei",     from the margins' top left
//                   "size": 8, "bold": false },          size in points
//         "align": "left" },                             left, center or right
//       ...
//     ],
//     "barcode": { "x": 0, "y": 10, "width": 37, "height": 9 }
//   }
//
// Every key but "label", the fields' "text" and their boxes may be left out
// (margins 0, font the application's at 8 pt, left aligned); the barcode may
// be left out too, and keys the reader does not know (such as "about") are
// ignored. Each box must lie inside the margins. The barcode is Code 128 of
// the admission number, without text under it, and is left out for a student
// without a number.
#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tallisk {

struct TTicketField {
    QString text;        // with placeholders, as in the file
    QRectF box;          // mm, from the label's top left (margins added)
    QString fontFamily;  // empty: the application's font
    double fontPoints = 8;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct TTicketLayout {
    QSizeF labelSize;  // mm
    double marginLeft = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;
    QList<TTicketField> fields;
    std::optional<QRectF> barcode;  // mm, from the label's top left (margins added)
};

struct TTicketLayoutLoad {
    std::optional<TTicketLayout> layout;
    bool missing = false;  // no file at the path
    QString message;       // why there is no layout, for the operator
};

// The installation's layout file: SysPath + "Report/Zkz.json" when it is
// there, else the one shipped beside the program (its folder's
// "Report/Zkz.json"), else the installation's path (which then is missing).
QString TicketLayoutPath();

// Reads and checks a layout file; on failure no layout and the message.
TTicketLayoutLoad LoadTicketLayout(const QString& path);
// The same from the file's text; `origin` names it in messages.
TTicketLayoutLoad ParseTicketLayout(const QByteArray& text, const QString& origin);

// The field's text with the student's values put in for the placeholders;
// a student without a room is in the room kUnassignedRoom.
struct TTicketStudent;
QString FillTicketText(const QString& text, const TTicketStudent& student);

}  // namespace tallisk
