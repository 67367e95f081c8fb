/*
 * Implements the "tickets" command: it parses its words, loads the ticket layout, opens the local
 * store, reads the chosen students and writes their admission tickets to a PDF. IsTicketsCommand
 * checks the raw argv before any application object exists, so that the caller can build the
 * QGuiApplication from CreateTicketsApplication that painting needs. runTickets goes step by step
 * and the first failing step ends the run through usage or fail. Barcode problems only print
 * warnings on stderr. The closing line on stdout counts the tickets written and those without a
 * room.
 */
#include "cli/tickets_command.h"

#include "cli/cli_common.h"
#include "foundation/globals.h"
#include "foundation/startup.h"
#include "store/data_module.h"
#include "tickets/ticket_layout.h"
#include "tickets/ticket_painter.h"
#include "tickets/ticket_students.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tallisk::cli {

namespace {

// Parsed options: which students to select, the room, class or number for that selection (left
// empty for --all), and the output PDF path.
struct TicketsOptions {
    TTicketSelection selection = TTicketSelection::All;
    QString value;
    QString pdf;
};

// Walks the words in order and sets `problem` with nullopt on an unknown word, a missing value,
// not exactly one selection, or no --pdf. A later selection overwrites the earlier one but both
// are counted, so "--room A --class B --pdf x.pdf" fails with selections 2.
std::optional<TicketsOptions> parse(const QStringList& args, QString& problem) {
    TicketsOptions options;
    int selections = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& name = args[i];
        if (name == QLatin1String("--all")) {
            options.selection = TTicketSelection::All;
            ++selections;
            continue;
        }
        const bool takesValue = name == QLatin1String("--room") ||
                                name == QLatin1String("--class") ||
                                name == QLatin1String("--number") || name == QLatin1String("--pdf");
        if (!takesValue) {
            problem = QStringLiteral("tickets does not take ") + name;
            return std::nullopt;
        }
        // A value-taking option as the last word has nothing left to take.
        if (i + 1 >= args.size()) {
            problem = name + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        // An empty room is a value of its own: the students without a room.
        const QString value = args[++i];
        if (name == QLatin1String("--pdf")) {
            options.pdf = value;
            continue;
        }
        options.selection = name == QLatin1String("--room")    ? TTicketSelection::Room
                            : name == QLatin1String("--class") ? TTicketSelection::Class
                                                               : TTicketSelection::Number;
        options.value = value;
        ++selections;
    }
    // A repeated --pdf is not counted and only replaces the path; an empty --pdf value fails here
    // like a missing one.
    if (selections != 1 || options.pdf.isEmpty()) {
        problem = QStringLiteral(
            "tickets needs one of --room R, --class C, --number N or --all, and --pdf OUT.pdf");
        return std::nullopt;
    }
    return options;
}

}  // namespace

// Skips argv[0] and at most one leading restart argument, then each "--home" together with the
// word after it. For example "prog --home /h tickets" gives true, and "prog list tickets" gives
// false because "list" comes first.
bool IsTicketsCommand(int argc, char** argv) {
    int at = 1;
    if (at < argc && std::strcmp(argv[at], kRestartArgument) == 0) {
        ++at;
    }
    // --home may stand anywhere; the command is the first other word.
    for (; at < argc; ++at) {
        if (std::strcmp(argv[at], "--home") == 0) {
            ++at;
            continue;
        }
        return std::strcmp(argv[at], "tickets") == 0;
    }
    return false;
}

// With none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set, the offscreen platform is chosen
// before QGuiApplication reads the variable; an explicit QT_QPA_PLATFORM is kept. argc is taken by
// reference because Qt's application keeps using it.
std::unique_ptr<QCoreApplication> CreateTicketsApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Returns usage's code for bad arguments, fail's code for any later failure, and kOk once the PDF
// is written.
int runTickets(QStringList args) {
    QString problem;
    const std::optional<TicketsOptions> options = parse(args, problem);
    if (!options) {
        return usage(problem);
    }
    // The layout is loaded before the store is opened, so a bad layout fails without connecting to
    // the database.
    const TTicketLayoutLoad layout = LoadTicketLayout(TicketLayoutPath());
    if (!layout.layout) {
        return fail(layout.message);
    }
    TDM dm;
    if (!dm.connected()) {
        return fail(DatabaseOpenProblem(dm));
    }
    // As the client's start: a store of an older version gets its room and
    // seat columns first.
    dm.UpdateDBBySQL();
    const TTicketStudentsRead read =
        ReadTicketStudents(dm.connection(), options->selection, options->value);
    if (!read.ok) {
        return fail(QStringLiteral("cannot read the students: ") + read.error);
    }
    // An empty selection ends as a failure, not as an empty PDF.
    if (read.students.isEmpty()) {
        return fail(QStringLiteral("no student matches"));
    }
    // Barcode problems do not stop the run: the PDF is still written for every student read.
    for (const QString& barcodeProblem : TicketBarcodeProblems(*layout.layout, read.students)) {
        printLine(stderr, QStringLiteral("tallisk-cli: warning: no readable barcode for ") +
                              barcodeProblem);
    }
    QString error;
    if (!WriteTicketsPdf(options->pdf, *layout.layout, read.students, &error)) {
        return fail(error);
    }
    QString done =
        QStringLiteral("%1 tickets written to %2").arg(read.students.size()).arg(options->pdf);
    // A room that is empty after trimming counts as none; the message names kUnassignedRoom as the
    // room printed on those tickets.
    const auto withoutRoom = std::count_if(
        read.students.begin(), read.students.end(),
        [](const TTicketStudent& student) { return student.room.trimmed().isEmpty(); });
    if (withoutRoom > 0) {
        done += QStringLiteral(" (%1 without an exam room, their tickets name the room \"%2\")")
                    .arg(withoutRoom)
                    .arg(QString::fromUtf8(kUnassignedRoom));
    }
    printLine(stdout, done);
    return kOk;
}

}  // namespace tallisk::cli
