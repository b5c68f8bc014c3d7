#include "board_link.h"

#include "frames.h"

#include <QEventLoop>
#include <QTcpSocket>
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
      m_runGate(new RunGate(this))
{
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
}

bool BoardLink::SetTcpConnection(bool open)
{
    emit statusTextChanged(QString());

    const QAbstractSocket::SocketState state = m_socket->state();
    // A connection that exists, including one whose close is still flushing its output.
    const bool established =
        state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ClosingState;
    const bool attemptPending =
        state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;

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
        emit messageRequested(QStringLiteral("ソケットを使用中は値を変更できません"),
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
    if (m_tcpConnected) {
        m_replyFlag = false;
        TcpSend(command);
        emit commandSent(command);
    }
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
    connect(this, &BoardLink::connectionChanged, &loop, [&loop](bool connected) {
        if (!connected)
            loop.quit();
    });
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
    emit statusTextChanged(QStringLiteral("Connect: ") + m_socket->peerName());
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
    m_assembler.reset();
    emit connectionChanged(false);
    if (m_downloadArmed)
        emit downloadDisconnected();
    emit statusTextChanged(QStringLiteral("Disconnect"));
}

void BoardLink::ClientSocketError()
{
    // The board closing its end is an ordinary disconnection, reported by `disconnected`.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    reportSocketError();
}

void BoardLink::reportSocketError()
{
    if (!m_downloadArmed)
        emit messageRequested(QStringLiteral("Socket Error!"), QStringLiteral("Warning"));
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
        const auto lines = m_assembler.feed(
            std::string_view(piece.constData(), static_cast<size_t>(piece.size())));
        m_pendingLines.insert(m_pendingLines.end(), lines.begin(), lines.end());
    }
    if (!m_pendingLines.empty() && !m_routeQueued) {
        m_routeQueued = true;
        QMetaObject::invokeMethod(this, &BoardLink::routePendingLines, Qt::QueuedConnection);
    }
}

void BoardLink::routePendingLines()
{
    m_routeQueued = false;
    // A handler may open a box whose event loop routes the next lines from here again (a later
    // read queues a new step); popping one line at a time keeps them in order either way.
    while (!m_pendingLines.empty()) {
        const std::string line = std::move(m_pendingLines.front());
        m_pendingLines.pop_front();
        routeTcpLine(line);
    }
}

void BoardLink::routeTcpLine(const std::string &line)
{
    // The registration state may change while earlier lines are handled, so it is read per line.
    const LineRoute route = RouteTcpLine(line, m_registrationState);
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
    case LineAction::AdvanceAfterLearn:
        emit advanceAfterLearnRequested();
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
