// One student as an admission ticket shows them; the roster window and the
// command line convert their rows into this.
#pragma once

#include <QString>

namespace tallisk {

struct TTicketStudent {
    QString number;  // admission number; no barcode when empty
    QString name;
    QString className;
    QString room;  // examination room
    QString seat;  // examination seat
};

}  // namespace tallisk
