// tallisk-cli tickets: admission tickets of the local store's students as a
// PDF of labels, without a printer.
#pragma once

#include <QCoreApplication>
#include <QStringList>

#include <memory>

namespace tallisk::cli {

// Whether the command line (argv as main() gets it) runs "tickets", the one
// command that paints and so needs a QGuiApplication.
bool IsTicketsCommand(int argc, char** argv);

// A QGuiApplication, on the offscreen platform when there is no display.
std::unique_ptr<QCoreApplication> CreateTicketsApplication(int& argc, char** argv);

// tickets --room R | --class C | --number N | --all --pdf OUT.pdf
int runTickets(QStringList args);

}  // namespace tallisk::cli
