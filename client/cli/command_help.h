// The help texts of tallisk-cli: the whole program's and each command's,
// with the exit statuses they end with.
#pragma once

#include <QString>

namespace tallisk::cli {

// Every command in one line each, the common options and the exit statuses.
QString ProgramHelp();
// One command's help; empty for an unknown command.
QString CommandHelp(const QString& command);
// "tallisk-cli VERSION".
QString VersionText();

}  // namespace tallisk::cli
