// One student as an admission ticket shows them; the roster window and the
// command line convert their rows into this.
#pragma once

#include <QString>

namespace tallisk {

// The room a ticket names for a student who has none, so that the room
// line never prints bare; such students are one room of their own.
inline constexpr const char* kUnassignedRoom = "未分配";

struct TTicketStudent {
    QString number;  // admission number; no barcode when empty
    QString name;
    QString className;
    QString room;  // examination room; empty when none was assigned
    QString seat;  // examination seat
};

}  // namespace tallisk
