#include "board_link.h"
#include "cli_io.h"
#include "commands.h"
#include "settings.h"
#include "tcp_lines.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

namespace qmx::cli {

namespace {

// Longest wait for the board to accept the connection, ms.
constexpr int kConnectTimeoutMs = 5000;
// Longest wait for the last bytes to leave when closing, ms.
constexpr int kCloseTimeoutMs = 1000;
// Longest --wait, ms (an hour): anything longer is surely a typing error.
constexpr int kMaxWaitMs = 3600000;

// Runs the event loop until `loop` is quit or `ms` have passed.
void runFor(QEventLoop &loop, int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

} // namespace

int runSend(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 send [options] COMMAND..."),
        QStringLiteral(
            "Connects to the board over TCP, frames each COMMAND with the settings' framing "
            "(the tool's defaults without --settings: no header, CR LF), sends them in order and "
            "prints every line received until the wait has passed after the last command, "
            "rendered as the tool's log shows them (\"<STX>\", \"<ETX>\", other control bytes "
            "and bytes from 0x80 as \" %02Xh\"); a last line without a line end is printed "
            "too.\n"
            "Exit status: 0 when sent, 2 for bad arguments, 3 when the board cannot be reached, "
            "the connection fails or the board hangs up before the wait has passed."));
    cmd.addPositional(QStringLiteral("COMMAND"),
                      QStringLiteral("Command texts, sent in the order given (\"--\" before a "
                                     "command that begins with \"-\")."));
    const QCommandLineOption hostOption(
        QStringLiteral("host"),
        QStringLiteral("Board address (default: the settings' host, else 192.168.0.100)."),
        QStringLiteral("H"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Board TCP port (default: the settings' port, else 60000)."),
        QStringLiteral("P"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"),
        QStringLiteral("Serial device (not available yet: the serial channel is still to come)."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("The tool's settings file for address, port and framing."),
        QStringLiteral("INI"));
    const QCommandLineOption waitOption(
        QStringLiteral("wait"),
        QStringLiteral("How long to print received lines after the last command, ms (default "
                       "500)."),
        QStringLiteral("MS"));
    cmd.addOption(hostOption);
    cmd.addOption(portOption);
    cmd.addOption(serialOption);
    cmd.addOption(settingsOption);
    cmd.addOption(waitOption);
    if (const auto status = cmd.parse(args))
        return *status;

    const QCommandLineParser &p = cmd.parser();
    if (p.isSet(serialOption))
        return cmd.usageError(QStringLiteral("--serial: the serial channel is not available "
                                             "yet; reach the board over TCP with --host and "
                                             "--port"));
    const QStringList commands = cmd.positionals();
    if (commands.isEmpty())
        return cmd.usageError(QStringLiteral("send needs at least one COMMAND"));
    int waitMs = 0;
    if (!cmd.intOption(waitOption, 0, kMaxWaitMs, 500, waitMs))
        return kExitUsage;

    Settings settings;
    if (p.isSet(settingsOption)) {
        // The tool falls back to defaults for a missing file; here a wrong name is a mistake
        // worth saying, not a reason to talk to a board at the default address.
        const QFileInfo ini(p.value(settingsOption));
        if (!ini.isFile() || !ini.isReadable())
            return cmd.usageError(
                QStringLiteral("--settings: cannot read '%1'").arg(p.value(settingsOption)));
        settings = LoadSettings(localPath(p.value(settingsOption)));
    }
    if (p.isSet(hostOption))
        settings.tcp.Host = p.value(hostOption).toStdString();
    if (!cmd.intOption(portOption, 1, 65535, settings.tcp.Port, settings.tcp.Port))
        return kExitUsage;
    if (settings.tcp.Port < 1 || settings.tcp.Port > 65535)
        return cmd.usageError(
            QStringLiteral("the settings' port %1 is not 1..65535").arg(settings.tcp.Port));
    if (QString::fromStdString(settings.tcp.Host).trimmed().isEmpty())
        return cmd.usageError(QStringLiteral("no board address: give --host"));
    const QString address = QStringLiteral("%1:%2")
                                .arg(QString::fromStdString(settings.tcp.Host))
                                .arg(settings.tcp.Port);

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
    QObject::connect(link.socket(), &QTcpSocket::errorOccurred, &link,
                     [&](QAbstractSocket::SocketError error) {
                         if (error != QAbstractSocket::RemoteHostClosedError)
                             socketError = link.socket()->errorString();
                     });
    QObject::connect(&link, &BoardLink::messageRequested, &link,
                     [](const QString &text, const QString &caption) {
                         printError(caption + QStringLiteral(": ") + text);
                     });
    // Every line as the tool renders it, whichever way the tool would route it.
    QObject::connect(&link, &BoardLink::downloadDataReady, &link, readReceived);

    {
        QEventLoop loop;
        QObject::connect(&link, &BoardLink::connectionChanged, &loop, &QEventLoop::quit);
        QObject::connect(link.socket(), &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        link.SetTcpConnection(true);
        if (link.socket()->state() != QAbstractSocket::UnconnectedState)
            runFor(loop, kConnectTimeoutMs);
    }
    if (!link.TcpConnected()) {
        printError(
            QStringLiteral("cannot connect to %1: %2")
                .arg(address, socketError.isEmpty()
                                  ? QStringLiteral("no answer within %1 ms").arg(kConnectTimeoutMs)
                                  : socketError));
        return kExitConnection;
    }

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

    // A graceful close lets bytes still queued reach the board.
    QEventLoop loop;
    QObject::connect(link.socket(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    link.SetTcpConnection(false);
    if (link.socket()->state() != QAbstractSocket::UnconnectedState)
        runFor(loop, kCloseTimeoutMs);
    return kExitOk;
}

} // namespace qmx::cli
