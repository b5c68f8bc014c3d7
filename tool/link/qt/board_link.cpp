#include "board_link.h"

#include "com_lines.h"
#include "frames.h"
#include "serial_channel.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace qmx {

namespace {

// The framework's standard error box, which showed the socket's refusal, carried the program's
// title.
const char *const kRefusalCaption = "Q-MX5-Ether Tool";

} // namespace

BoardLink::BoardLink(Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_socket(new QTcpSocket(this)),
      m_runGate(new RunGate(this)), m_serial(new SerialChannel(this))
{
    connect(m_serial, &SerialChannel::lineCut, this,
            [this](const std::string &bytes) { queueLine(RenderComLine(bytes), true); });
    connect(m_serial, &SerialChannel::lost, this, &BoardLink::serialPortLost);
    connect(m_socket, &QTcpSocket::connected, this, &BoardLink::ClientSocketConnect);
    connect(m_socket, &QTcpSocket::disconnected, this, &BoardLink::ClientSocketDisconnect);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &BoardLink::ClientSocketError);
    connect(m_socket, &QTcpSocket::readyRead, this, &BoardLink::ClientSocketRead);
}

BoardLink::~BoardLink()
{
    // No notifications into a half-destroyed object: the socket is our child and dies after us.
    m_socket->disconnect(this);
    m_socket->abort();
    m_serial->disconnect(this);
}

bool BoardLink::SetTcpConnection(bool open)
{
    emit linkStatusChanged(LinkStatus::None, QString());

    const QAbstractSocket::SocketState state = m_socket->state();
    // A connection that exists, including one whose close is still flushing its output.
    const bool established =
        state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ClosingState;
    const bool attemptPending = linkAttemptPending(*m_socket);

    const QString host = QString::fromStdString(m_settings.tcp.Host);
    const int port = m_settings.tcp.Port;
    const bool hostDiffers = host.compare(m_socketHost, Qt::CaseInsensitive) != 0;
    const bool addressDiffers = hostDiffers || port != m_socketPort;
    if (!open && established) {
        // Leaving must always work, whatever the settings were changed to meanwhile.
        m_socket->disconnectFromHost();
        return true;
    }
    if (open && established && addressDiffers) {
        // The settings keep the address actually in use until a new connection succeeds.
        m_settings.tcp.Host = m_socketHost.toStdString();
        m_settings.tcp.Port = m_socketPort;
        // Worded here, in the language the program installed (none for the command line).
        emit messageRequested(tr("ソケットを使用中は値を変更できません"),
                              QString::fromLatin1(kRefusalCaption));
        return false;
    }
    // A host that differs only in case is the same address; keep the text already given.
    if (hostDiffers)
        m_socketHost = host;
    m_socketPort = port;

    if (open) {
        if (established)
            return true;
        if (attemptPending) {
            // A second request for the same address lets the first attempt run on; one for a
            // new address replaces it, so a mistyped address never has to time out first.
            if (!addressDiffers)
                return true;
            m_socket->abort();
        }
        if (m_socketPort < 0 || m_socketPort > std::numeric_limits<quint16>::max()) {
            // No socket can be opened on such a port; report it as the failed attempt it is.
            reportSocketError();
            return true;
        }
        m_assembler.reset();
        m_pendingLines.clear();
        m_socket->connectToHost(m_socketHost, static_cast<quint16>(m_socketPort));
    }
    return true;
}

void BoardLink::closeConnection()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->disconnectFromHost();
    else if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_tcpConnected = false;
}

void BoardLink::TcpSend(const QString &command)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const std::string frame =
        tcpFrame(command.toStdString(), m_settings.tcp.SendHead, m_settings.tcp.SendDlmt);
    m_socket->write(frame.data(), static_cast<qint64>(frame.size()));
}

void BoardLink::SendCommand(const QString &command)
{
    const bool tcp = m_tcpConnected;
    const bool serial = ComOpen();
    if (!tcp && !serial)
        return;
    m_replyFlag = false;
    if (tcp)
        TcpSend(command);
    if (serial) {
        const RS232CSettings &com = m_settings.com;
        const std::string frame = serialFrame(command.toStdString(), com.SendHead, com.SendDlmt);
        const qint64 written = m_serial->write(frame);
        if (written != static_cast<qint64>(frame.size()))
            emit serialWriteShort(static_cast<qint64>(frame.size()), written);
    }
    emit commandSent(command);
}

bool BoardLink::ComOpen() const
{
    return m_serial->isOpen();
}

void BoardLink::OpenSerialPort()
{
    CloseSerialPort();
    if (!m_serial->open(m_settings.com)) {
        emit messageRequested(QStringLiteral("INVALID HANDLE"), QStringLiteral("Comm Open"));
        emit linkStatusChanged(LinkStatus::PortOff, QString());
        emit learningModeRequested(false);
        return;
    }
    m_serialPortName = QString::fromStdString(m_settings.com.PortName);
    emit serialOpenChanged(true);
    UpdatePortStatus();
}

void BoardLink::CloseSerialPort()
{
    if (!ComOpen())
        return;
    m_serial->close();
    emit serialOpenChanged(false);
    UpdatePortStatus();
}

void BoardLink::UpdatePortStatus()
{
    emit linkStatusChanged(LinkStatus::None, QString());
    if (ComOpen())
        emit linkStatusChanged(LinkStatus::PortOpen, m_serialPortName);
}

void BoardLink::serialPortLost()
{
    // The channel has closed the port already and reports a loss once per open.
    emit logLineUnlimited(m_serialPortName + QStringLiteral(" : Close"));
    emit linkStatusChanged(LinkStatus::PortOff, QString());
    emit serialOpenChanged(false);
    emit messageRequested(
        tr("%1 が閉じられました。\n通信設定をやり直して下さい。").arg(m_serialPortName),
        tr("確認"));
    emit learningModeRequested(false);
}

void BoardLink::setReplyFlag(bool value)
{
    m_replyFlag = value;
    if (value)
        emit replyFlagSet();
}

bool BoardLink::WaitForReply(unsigned timeoutMs)
{
    if (m_replyFlag)
        return true;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Waits of a few milliseconds are common (test transmission waits 2 ms).
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &BoardLink::replyFlagSet, &loop, &QEventLoop::quit);
    // Nothing would answer once no channel is left; while one is, the answer may still come.
    auto quitWhenNoLink = [this, &loop](bool open) {
        if (!open && !linkOpen())
            loop.quit();
    };
    connect(this, &BoardLink::connectionChanged, &loop, quitWhenNoLink);
    connect(this, &BoardLink::serialOpenChanged, &loop, quitWhenNoLink);
    const unsigned maxMs = static_cast<unsigned>(std::numeric_limits<int>::max());
    timer.start(static_cast<int>(std::min(timeoutMs, maxMs)));
    loop.exec();
    return m_replyFlag;
}

void BoardLink::ClientSocketConnect()
{
    m_tcpConnected = true;
    emit connectionChanged(true);
    // The name the socket actually reached, not what the settings may say by now.
    emit linkStatusChanged(LinkStatus::Connected, m_socket->peerName());
    if (m_downloadArmed) {
        emit downloadConnected();
        return;
    }
    SendCommand(QStringLiteral("Ver"));
    SendCommand(QStringLiteral("T"));
}

void BoardLink::ClientSocketDisconnect()
{
    m_tcpConnected = false;
    if (!m_downloadWindowShown) {
        // Bytes that came with the close are still in the socket's buffer.
        ClientSocketRead();
        // What the board said last may be a line it never ended. It is shown, but it is no
        // answer and no report: its end, and with it its meaning, never came.
        if (!m_assembler.pending().empty())
            queueLine(m_assembler.pending(), false, true);
    }
    m_assembler.reset();
    emit connectionChanged(false);
    if (m_downloadArmed)
        emit downloadDisconnected();
    emit linkStatusChanged(LinkStatus::Disconnected, QString());
}

void BoardLink::ClientSocketError()
{
    // The board closing its end is an ordinary disconnection, reported by `disconnected`.
    if (linkClosedByBoard(*m_socket))
        return;
    reportSocketError();
}

void BoardLink::reportSocketError()
{
    if (!m_downloadArmed) {
        emit messageRequested(QStringLiteral("Socket Error!"), QStringLiteral("Warning"));
    }
    closeConnection();
}

void BoardLink::ClientSocketRead()
{
    // Everything pending is read, in pieces no larger than the receive area, so that a burst
    // never leaves bytes behind that no later notification would announce.
    while (m_socket->bytesAvailable() > 0) {
        if (m_downloadWindowShown) {
            emit downloadDataReady(m_socket);
            return;
        }
        const QByteArray piece =
            m_socket->read(std::min(m_socket->bytesAvailable(), kReadPieceBytes));
        if (piece.isEmpty())
            return;
        for (std::string &line : m_assembler.feed(
                 std::string_view(piece.constData(), static_cast<size_t>(piece.size()))))
            queueLine(std::move(line), false);
    }
}

void BoardLink::queueLine(std::string line, bool serial, bool unfinished)
{
    m_pendingLines.push_back(PendingLine{std::move(line), serial, unfinished});
    if (!m_routeQueued) {
        m_routeQueued = true;
        QMetaObject::invokeMethod(this, &BoardLink::routePendingLines, Qt::QueuedConnection);
    }
}

void BoardLink::routePendingLines()
{
    m_routeQueued = false;
    // A handler may open a box whose event loop must go on routing the lines after its own,
    // those of the same read included: before each line is handed on, a step for the rest is
    // queued, so the box's loop takes them up. Popping one line at a time keeps them in order
    // whichever loop routes them.
    while (!m_pendingLines.empty()) {
        const PendingLine line = std::move(m_pendingLines.front());
        m_pendingLines.pop_front();
        if (!m_pendingLines.empty() && !m_routeQueued) {
            m_routeQueued = true;
            QMetaObject::invokeMethod(this, &BoardLink::routePendingLines, Qt::QueuedConnection);
        }
        if (line.unfinished)
            emit logLine(QString::fromStdString(line.text));
        else if (line.serial)
            routeComLine(line.text);
        else
            routeTcpLine(line.text);
    }
}

void BoardLink::routeTcpLine(const std::string &line)
{
    // The registration state may change while earlier lines are handled, so it is read per line.
    dispatchLine(RouteTcpLine(line, m_registrationState), line);
}

void BoardLink::routeComLine(const std::string &line)
{
    dispatchLine(RouteComLine(line, m_registrationState), line);
}

void BoardLink::dispatchLine(const LineRoute &route, const std::string &line)
{
    if (route.setReplyFlag)
        setReplyFlag(true);
    const QString text = QString::fromStdString(line);
    emit lineReceived(text);
    switch (route.action) {
    case LineAction::WaveReport:
        emit waveReport(text);
        break;
    case LineAction::LearnReport:
        emit learnReport(text);
        break;
    case LineAction::LearningOff:
        emit learningModeRequested(false);
        break;
    case LineAction::LearningOn:
        emit learningModeRequested(true);
        break;
    case LineAction::TransMode:
        emit transModeReported();
        break;
    case LineAction::AdvanceAfterLearn: // decided by whoever owns learning, never here
        break;
    case LineAction::LogWithLimit:
        emit logLine(text);
        break;
    case LineAction::LogWithoutLimit:
        emit logLineUnlimited(text);
        break;
    }
}

} // namespace qmx
