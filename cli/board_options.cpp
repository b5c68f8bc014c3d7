#include "board_options.h"

#include "board_link.h"
#include "serial_channel.h"
#include "serial_line_settings.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace qmx::cli {

void runFor(QEventLoop &loop, int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

BoardOptions::BoardOptions()
    : host(QStringLiteral("host"),
           QStringLiteral("Board address (default: the settings' host, else 192.168.0.100)."),
           QStringLiteral("H")),
      port(QStringLiteral("port"),
           QStringLiteral("Board TCP port (default: the settings' port, else 60000)."),
           QStringLiteral("P")),
      serial(QStringLiteral("serial"),
             QStringLiteral("Reach the board on this serial device instead of over TCP: a path "
                            "(/dev/ttyUSB0), a name under /dev (ttyUSB0), or COM1..COM8 "
                            "(/dev/ttyS0..7). Data bits, stop bits, parity, the serial framing "
                            "and the receive delimiter and time-out come from --settings."),
             QStringLiteral("DEVICE")),
      baud(QStringLiteral("baud"),
           QStringLiteral("Serial line speed with --serial: 1200, 2400, 4800, 9600, 19200, "
                          "38400, 56000, 57600, 76800 or 115200 (default: the settings' speed, "
                          "else 115200)."),
           QStringLiteral("N")),
      settingsFile(QStringLiteral("settings"),
                   QStringLiteral("The tool's settings file for address, port, serial line "
                                  "settings and framing."),
                   QStringLiteral("INI"))
{
}

void BoardOptions::addTo(CommandParser &cmd) const
{
    cmd.addOption(host);
    cmd.addOption(port);
    cmd.addOption(serial);
    cmd.addOption(baud);
    cmd.addOption(settingsFile);
}

bool BoardOptions::useSerial(const CommandParser &cmd) const
{
    return cmd.parser().isSet(serial);
}

std::optional<int> BoardOptions::settings(const CommandParser &cmd, Settings &out) const
{
    const QCommandLineParser &p = cmd.parser();
    if (p.isSet(serial) && (p.isSet(host) || p.isSet(port)))
        return cmd.usageError(QStringLiteral("--serial reaches the board instead of --host and "
                                             "--port; give one or the other"));
    if (p.isSet(baud) && !p.isSet(serial))
        return cmd.usageError(QStringLiteral("--baud is the speed of the --serial device"));
    out = Settings{};
    if (p.isSet(settingsFile)) {
        // The tool falls back to defaults for a missing file; here a wrong name is a mistake
        // worth saying, not a reason to talk to a board at the default address.
        const QFileInfo ini(p.value(settingsFile));
        if (!ini.isFile() || !ini.isReadable())
            return cmd.usageError(
                QStringLiteral("--settings: cannot read '%1'").arg(p.value(settingsFile)));
        out = LoadSettings(localPath(p.value(settingsFile)));
    }
    if (p.isSet(serial)) {
        out.com.PortName = p.value(serial).toStdString();
        if (out.com.PortName.empty())
            return cmd.usageError(QStringLiteral("--serial needs a device"));
        if (!cmd.intOption(baud, 1, std::numeric_limits<int>::max(), out.com.BaudRate,
                           out.com.BaudRate))
            return kExitUsage;
        // The tool would quietly use 57600 for any other speed; asked for by name here, a
        // speed the port is never set to is a mistake worth saying.
        if (p.isSet(baud) && std::find(std::begin(kSerialSpeeds), std::end(kSerialSpeeds),
                                       out.com.BaudRate) == std::end(kSerialSpeeds))
            return cmd.usageError(QStringLiteral("--baud %1 is not a speed the port can be set to")
                                      .arg(p.value(baud)));
        return std::nullopt;
    }
    if (p.isSet(host))
        out.tcp.Host = p.value(host).toStdString();
    if (!cmd.intOption(port, 1, 65535, out.tcp.Port, out.tcp.Port))
        return kExitUsage;
    const bool hostMissing = QString::fromStdString(out.tcp.Host).trimmed().isEmpty();
    // Only the settings file can have brought these; --port is checked above and --host is
    // what was given. The file is at fault, not the arguments.
    if (out.tcp.Port < 1 || out.tcp.Port > 65535) {
        printError(QStringLiteral("%1: the port %2 of [TCP/IP] Port____ is not 1..65535")
                       .arg(p.value(settingsFile))
                       .arg(out.tcp.Port));
        return kExitFailed;
    }
    if (hostMissing && p.isSet(settingsFile) && !p.isSet(host)) {
        printError(QStringLiteral("%1: [TCP/IP] Host____ is empty: no board address (--host "
                                  "gives one)")
                       .arg(p.value(settingsFile)));
        return kExitFailed;
    }
    if (hostMissing)
        return cmd.usageError(QStringLiteral("no board address: give --host"));
    return std::nullopt;
}

QString boardAddress(const Settings &settings)
{
    return QStringLiteral("%1:%2")
        .arg(QString::fromStdString(settings.tcp.Host))
        .arg(settings.tcp.Port);
}

bool connectBoard(BoardLink &link, int timeoutMs)
{
    QString socketError;
    const QMetaObject::Connection errors =
        QObject::connect(link.socket(), &QTcpSocket::errorOccurred, &link, [&] {
            if (!linkClosedByBoard(*link.socket()))
                socketError = link.socket()->errorString();
        });
    {
        QEventLoop loop;
        QObject::connect(&link, &BoardLink::connectionChanged, &loop, &QEventLoop::quit);
        QObject::connect(link.socket(), &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        link.SetTcpConnection(true);
        if (link.socket()->state() != QAbstractSocket::UnconnectedState)
            runFor(loop, timeoutMs);
    }
    QObject::disconnect(errors);
    if (link.TcpConnected())
        return true;
    printError(QStringLiteral("cannot connect to %1: %2")
                   .arg(boardAddress(link.settings()),
                        socketError.isEmpty()
                            ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                            : socketError));
    return false;
}

QString serialBoardName(const Settings &settings)
{
    return QStringLiteral("serial %1").arg(QString::fromStdString(settings.com.PortName));
}

bool openSerialBoard(BoardLink &link)
{
    {
        // The tool's box ("INVALID HANDLE") says less than the reason printed here.
        const QSignalBlocker quiet(link);
        link.OpenSerialPort();
    }
    if (link.ComOpen())
        return true;
    const SerialChannel *channel = link.serialChannel();
    printError(
        QStringLiteral("cannot open the %1 (%2): %3")
            .arg(serialBoardName(link.settings()), channel->devicePath(), channel->openError()));
    return false;
}

void disconnectBoard(BoardLink &link, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(link.socket(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    link.SetTcpConnection(false);
    if (link.socket()->state() != QAbstractSocket::UnconnectedState)
        runFor(loop, timeoutMs);
}

} // namespace qmx::cli
