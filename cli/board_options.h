#pragma once

#include "cli_io.h"
#include "settings.h"

#include <QCommandLineOption>
#include <QString>

class QEventLoop;

#include <optional>

namespace qmx {
class BoardLink;
}

namespace qmx::cli {

/// The options every command that talks to the board takes: where the board is (over TCP, or
/// on a serial device), and the tool's settings file for address, port, line settings and
/// framing.
struct BoardOptions
{
    BoardOptions();
    void addTo(CommandParser &cmd) const;

    /// The settings for the link: the file's (or the tool's defaults), then --host and --port,
    /// or --serial and --baud. Returns an exit status when the arguments are bad (2) or the
    /// settings file gives no usable address (1).
    std::optional<int> settings(const CommandParser &cmd, Settings &out) const;

    /// The board is to be reached on the serial device of --serial rather than over TCP.
    bool useSerial(const CommandParser &cmd) const;

    QCommandLineOption host;
    QCommandLineOption port;
    QCommandLineOption serial;
    QCommandLineOption baud;
    QCommandLineOption settingsFile;
};

/// Runs the event loop until `loop` is quit or `ms` have passed.
void runFor(QEventLoop &loop, int ms);

/// "host:port" of the settings, for messages.
QString boardAddress(const Settings &settings);

/// Connects `link` over TCP within `timeoutMs`. Prints why not and returns false when no
/// connection was made.
bool connectBoard(BoardLink &link, int timeoutMs);

/// Closes the connection gracefully, so that bytes still queued reach the board.
void disconnectBoard(BoardLink &link, int timeoutMs);

/// "serial DEVICE" of the settings, for messages.
QString serialBoardName(const Settings &settings);

/// Opens the serial port of the settings. Prints why not and returns false when it cannot be
/// opened.
bool openSerialBoard(BoardLink &link);

} // namespace qmx::cli
