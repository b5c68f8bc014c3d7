#include "board_link.h"
#include "board_options.h"
#include "cli_io.h"
#include "com_lines.h"
#include "commands.h"
#include "serial_channel.h"
#include "settings.h"
#include "tcp_lines.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace qmx::cli {

namespace {

// Longest wait for the board to accept the connection, ms.
constexpr int kConnectTimeoutMs = 5000;
// Longest wait for the last bytes to leave when closing, ms.
constexpr int kCloseTimeoutMs = 1000;
// Longest --wait, ms (an hour): anything longer is surely a typing error.
constexpr int kMaxWaitMs = 3600000;

// `send` on the serial line: the lines as the tool's serial path renders them, cut by the
// settings' receive delimiter and time-out.
int sendSerial(Settings &settings, const QStringList &commands, int waitMs)
{
    BoardLink link(settings);
    // Every line as the tool renders it, whichever way the tool would route it.
    QObject::connect(&link, &BoardLink::lineReceived, &link,
                     [](const QString &line) { printLine(line); });
    if (!openSerialBoard(link))
        return kExitConnection;
    const QString device = serialBoardName(settings);

    bool lost = false;
    QEventLoop loop;
    QObject::connect(&link, &BoardLink::serialOpenChanged, &loop, [&](bool open) {
        if (!open) {
            lost = true;
            loop.quit();
        }
    });
    for (const QString &command : commands) {
        if (!link.ComOpen())
            break;
        link.SendCommand(command);
    }
    if (link.ComOpen())
        runFor(loop, waitMs);
    // Lines already cut are routed by a queued step; then the line still being received.
    QCoreApplication::sendPostedEvents(&link);
    if (link.ComOpen()) {
        const std::string rest = link.serialChannel()->pendingLine();
        if (!rest.empty())
            printLine(RenderComLine(rest));
    }
    if (lost) {
        printError(QStringLiteral("the %1 was lost before the wait of %2 ms had passed")
                       .arg(device)
                       .arg(waitMs));
        return kExitConnection;
    }
    link.CloseSerialPort();
    return kExitOk;
}

} // namespace

int runSend(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 send [options] COMMAND..."),
        QStringLiteral(
            "Connects to the board over TCP, or opens the serial device of --serial, frames each "
            "COMMAND with the settings' framing (the tool's defaults without --settings: no "
            "header, CR LF), sends them in order and prints every line received until the wait "
            "has passed after the last command, rendered as the tool's log shows them (over "
            "TCP \"<STX>\", \"<ETX>\", other control bytes and bytes from 0x80 as \" %02Xh\"; "
            "on the serial line every control byte as \" %02Xh\", lines cut by the settings' "
            "receive delimiter and time-out); a last line without a line end is printed too.\n"
            "Exit status: 0 when sent, 2 for bad arguments, 3 when the board cannot be reached, "
            "the connection fails, the board hangs up or the serial device is lost before the "
            "wait has passed."));
    cmd.addPositional(QStringLiteral("COMMAND"),
                      QStringLiteral("Command texts, sent in the order given (\"--\" before a "
                                     "command that begins with \"-\")."));
    const BoardOptions board;
    board.addTo(cmd);
    const QCommandLineOption waitOption(
        QStringLiteral("wait"),
        QStringLiteral("How long to print received lines after the last command, ms (default "
                       "500)."),
        QStringLiteral("MS"));
    cmd.addOption(waitOption);
    if (const auto status = cmd.parse(args))
        return *status;

    const QStringList commands = cmd.positionals();
    if (commands.isEmpty())
        return cmd.usageError(QStringLiteral("send needs at least one COMMAND"));
    int waitMs = 0;
    if (!cmd.intOption(waitOption, 0, kMaxWaitMs, 500, waitMs))
        return kExitUsage;
    Settings settings;
    if (const auto status = board.settings(cmd, settings))
        return *status;
    if (board.useSerial(cmd))
        return sendSerial(settings, commands, waitMs);
    const QString address = boardAddress(settings);

    BoardLink link(settings);
    // A download-armed link connects without the tool's greeting ("Ver", "T"), so the board
    // receives exactly the commands given.
    link.setDownloadArmed(true);
    // The bytes come here, as they go to the firmware window: the link's own line assembly
    // drops an unfinished line when the board hangs up, and the last thing a board says before
    // it goes is often exactly such a line.
    link.setDownloadWindowShown(true);
    TcpLineAssembler assembler;
    auto readReceived = [&assembler](QTcpSocket *socket) {
        const QByteArray bytes = socket->readAll();
        for (const std::string &line :
             assembler.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
            printLine(line);
    };
    // Whatever is left, the unfinished line included, once nothing more is to be read.
    auto endReading = [&] {
        readReceived(link.socket());
        if (!assembler.pending().empty())
            printLine(assembler.pending());
        assembler.reset();
    };

    QString socketError;
    QObject::connect(link.socket(), &QTcpSocket::errorOccurred, &link, [&] {
        if (!linkClosedByBoard(*link.socket()))
            socketError = link.socket()->errorString();
    });
    QObject::connect(&link, &BoardLink::messageRequested, &link,
                     [](const QString &text, const QString &caption) {
                         printError(caption + QStringLiteral(": ") + text);
                     });
    // Every line as the tool renders it, whichever way the tool would route it.
    QObject::connect(&link, &BoardLink::downloadDataReady, &link, readReceived);

    if (!connectBoard(link, kConnectTimeoutMs))
        return kExitConnection;

    for (const QString &command : commands) {
        if (!link.TcpConnected()) {
            endReading();
            printError(QStringLiteral("the connection to %1 was lost before '%2' was sent")
                           .arg(address, command));
            return kExitConnection;
        }
        link.SendCommand(command);
    }
    link.socket()->flush();

    bool closedByBoard = false;
    {
        QEventLoop loop;
        QObject::connect(&link, &BoardLink::connectionChanged, &loop, [&](bool connected) {
            if (!connected) {
                closedByBoard = true;
                loop.quit();
            }
        });
        runFor(loop, waitMs);
    }
    endReading();
    if (!socketError.isEmpty()) {
        printError(QStringLiteral("connection to %1 failed: %2").arg(address, socketError));
        return kExitConnection;
    }
    if (closedByBoard) {
        printError(QStringLiteral("the board closed the connection before the wait of %1 ms "
                                  "had passed")
                       .arg(waitMs));
        return kExitConnection;
    }

    disconnectBoard(link, kCloseTimeoutMs);
    return kExitOk;
}

} // namespace qmx::cli
