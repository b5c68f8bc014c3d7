#include "board_link.h"
#include "board_options.h"
#include "cli_io.h"
#include "commands.h"
#include "register_table.h"
#include "table_input.h"

#include <cstdio>

namespace qmx::cli {

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kCloseTimeoutMs = 1000;

} // namespace

int runRegister(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 register [options] TABLE"),
        QStringLiteral(
            "Registers the filled rows of a table file into the board's flash, over TCP or on "
            "the serial device of --serial, with the tool's commands, order and waits: "
            "\"KZN:on\", \"Fe:7\", each row's code with \"Tws:NNN\", \"KZN:off\". Prints "
            "\"stored NNN\" for each row the board acknowledged and \"completed: K rows\" at "
            "the end; a failure names the command that got no answer and the rows already "
            "stored.\n"
            "Exit status: 0 when every filled row was acknowledged, 1 when the board did not "
            "answer or refused, 2 for bad arguments, 3 when the board cannot be reached or "
            "the connection drops (or the serial device is lost)."));
    cmd.addPositional(QStringLiteral("TABLE"), QStringLiteral("The table file."));
    const BoardOptions board;
    board.addTo(cmd);
    const QCommandLineOption rowOption(QStringLiteral("row"),
                                       QStringLiteral("Register only row N (1..250)."),
                                       QStringLiteral("N"));
    cmd.addOption(rowOption);
    const QCommandLineOption force = forceOption();
    cmd.addOption(force);
    if (const auto status = cmd.parse(args))
        return *status;

    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("register needs exactly one TABLE file"));
    int row = 0;
    if (!cmd.intOption(rowOption, 1, LearnTable::kRows, 0, row))
        return kExitUsage;
    Settings settings;
    if (const auto status = board.settings(cmd, settings))
        return *status;

    LearnTable table;
    if (!loadTable(files.first(), cmd.parser().isSet(force), table))
        return kExitFailed;
    if (row > 0 && table.row(row).isBlank()) {
        printError(QStringLiteral("row %1 of %2 is blank: nothing to register")
                       .arg(row, 3, 10, QLatin1Char('0'))
                       .arg(files.first()));
        return kExitFailed;
    }

    const bool serial = board.useSerial(cmd);
    const QString where = serial ? serialBoardName(settings) : boardAddress(settings);
    BoardLink link(settings);
    if (serial) {
        if (!openSerialBoard(link))
            return kExitConnection;
        // As the tool's registration button does on the serial line, where no greeting on
        // connection has told the board to leave analyse mode.
        link.SendCommand(QStringLiteral("T"));
    } else {
        QObject::connect(&link, &BoardLink::messageRequested, &link,
                         [](const QString &text, const QString &caption) {
                             printError(caption + QStringLiteral(": ") + text);
                         });
        if (!connectBoard(link, kConnectTimeoutMs))
            return kExitConnection;
    }

    RegisterTable registration(link);
    QObject::connect(&registration, &RegisterTable::rowStored, &registration, [](int stored) {
        printLine(QStringLiteral("stored %1").arg(stored, 3, 10, QLatin1Char('0')));
        std::fflush(stdout);
    });
    const RegistrationOutcome outcome = registration.run(table, row > 0 ? row : 1, row > 0);

    const QString stored = QStringLiteral("%1 rows stored before").arg(outcome.storedRows.size());
    int status = kExitOk;
    using Result = RegistrationOutcome::Result;
    switch (outcome.result) {
    case Result::Completed:
        printLine(QStringLiteral("completed: %1 rows").arg(outcome.storedRows.size()));
        break;
    case Result::Cancelled:
    case Result::Busy:
        printError(QStringLiteral("registration stopped; %1").arg(stored));
        status = kExitFailed;
        break;
    case Result::NoAnswer:
        printError(QStringLiteral("no answer to '%1' from %2; %3")
                       .arg(outcome.failedCommand, where, stored));
        status = kExitFailed;
        break;
    case Result::Refused:
        printError(QStringLiteral("the board refused '%1': %2; %3")
                       .arg(outcome.failedCommand, outcome.boardAnswer, stored));
        status = kExitFailed;
        break;
    case Result::LinkLost:
    case Result::NotConnected:
        printError(QStringLiteral("the connection to %1 was lost during registration; %2")
                       .arg(where, stored));
        return kExitConnection;
    }
    if (serial)
        link.CloseSerialPort();
    else
        disconnectBoard(link, kCloseTimeoutMs);
    return status;
}

} // namespace qmx::cli
