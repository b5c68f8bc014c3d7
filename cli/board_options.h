#pragma once

#include "cli_io.h"
#include "settings.h"

#include <QCommandLineOption>
#include <QString>

#include <optional>

namespace qmx {
class BoardLink;
}

namespace qmx::cli {

/// The options every command that talks to the board takes: where the board is, and the
/// tool's settings file for address, port and framing.
struct BoardOptions
{
    BoardOptions();
    void addTo(CommandParser &cmd) const;

    /// The settings for the link: the file's (or the tool's defaults), then --host and --port.
    /// Returns an exit status when the arguments are bad.
    std::optional<int> settings(const CommandParser &cmd, Settings &out) const;

    QCommandLineOption host;
    QCommandLineOption port;
    QCommandLineOption serial;
    QCommandLineOption settingsFile;
};

/// "host:port" of the settings, for messages.
QString boardAddress(const Settings &settings);

/// Connects `link` over TCP within `timeoutMs`. Prints why not and returns false when no
/// connection was made.
bool connectBoard(BoardLink &link, int timeoutMs);

/// Closes the connection gracefully, so that bytes still queued reach the board.
void disconnectBoard(BoardLink &link, int timeoutMs);

} // namespace qmx::cli
