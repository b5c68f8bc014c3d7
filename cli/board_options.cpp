#include "board_options.h"

#include "board_link.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

namespace qmx::cli {

namespace {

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

BoardOptions::BoardOptions()
    : host(QStringLiteral("host"),
           QStringLiteral("Board address (default: the settings' host, else 192.168.0.100)."),
           QStringLiteral("H")),
      port(QStringLiteral("port"),
           QStringLiteral("Board TCP port (default: the settings' port, else 60000)."),
           QStringLiteral("P")),
      serial(QStringLiteral("serial"),
             QStringLiteral("Serial device (not available yet: the serial channel is still to "
                            "come)."),
             QStringLiteral("DEVICE")),
      settingsFile(QStringLiteral("settings"),
                   QStringLiteral("The tool's settings file for address, port and framing."),
                   QStringLiteral("INI"))
{
}

void BoardOptions::addTo(CommandParser &cmd) const
{
    cmd.addOption(host);
    cmd.addOption(port);
    cmd.addOption(serial);
    cmd.addOption(settingsFile);
}

std::optional<int> BoardOptions::settings(const CommandParser &cmd, Settings &out) const
{
    const QCommandLineParser &p = cmd.parser();
    if (p.isSet(serial))
        return cmd.usageError(QStringLiteral("--serial: the serial channel is not available "
                                             "yet; reach the board over TCP with --host and "
                                             "--port"));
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
    if (p.isSet(host))
        out.tcp.Host = p.value(host).toStdString();
    if (!cmd.intOption(port, 1, 65535, out.tcp.Port, out.tcp.Port))
        return kExitUsage;
    if (out.tcp.Port < 1 || out.tcp.Port > 65535)
        return cmd.usageError(
            QStringLiteral("the settings' port %1 is not 1..65535").arg(out.tcp.Port));
    if (QString::fromStdString(out.tcp.Host).trimmed().isEmpty())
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
    const QMetaObject::Connection errors = QObject::connect(
        link.socket(), &QTcpSocket::errorOccurred, &link, [&](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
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

void disconnectBoard(BoardLink &link, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(link.socket(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    link.SetTcpConnection(false);
    if (link.socket()->state() != QAbstractSocket::UnconnectedState)
        runFor(loop, timeoutMs);
}

} // namespace qmx::cli
