#include "board_host.h"

#include "control.h"
#include "file_io.h"
#include "ir_generator.h"
#include "output_queue.h"
#include "pty_port.h"
#include "table_file.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <unistd.h>

namespace qmx::sim {

namespace {

/// Every report line ends up here: one line, flushed at once, so a test reading the process's
/// output sees each event as it happens.
void emitLine(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// Lets idle bytes count as a frame of a sender that frames without a delimiter, ms.
constexpr int kIdleFrameMs = 200;
constexpr int32_t kRawCarrier = 380;
/// How long a second client may wait for the first one's connection to end, ms.
constexpr int kBusyGraceMs = 300;
std::string peerText(const QTcpSocket *socket)
{
    return QStringLiteral("%1:%2")
        .arg(socket->peerAddress().toString())
        .arg(socket->peerPort())
        .toStdString();
}

} // namespace

class ControlRunner
{
public:
    enum class Wait { None, Client, Analyze };

    ControlRunner(BoardHost *host, std::string name) : m_host(host), m_name(std::move(name))
    {
        m_sleep.setSingleShot(true);
        QObject::connect(&m_sleep, &QTimer::timeout, host, [this] { pump(); });
    }

    void addLine(std::string line)
    {
        m_lines.push_back(std::move(line));
        pump();
    }
    void sleep(int ms) { m_sleep.start(ms); }
    void waitFor(Wait wait) { m_wait = wait; }
    void recheck()
    {
        if (m_wait != Wait::None && satisfied())
            pump();
    }

private:
    bool satisfied() const
    {
        switch (m_wait) {
        case Wait::None:
            return true;
        case Wait::Client:
            return m_host->clientConnected();
        case Wait::Analyze:
            return m_host->board().mode() == Board::Mode::Analyze;
        }
        return true;
    }

    void pump()
    {
        if (m_running) // a command run from here ended a wait; the loop below goes on
            return;
        m_running = true;
        while (!m_lines.empty() && !m_sleep.isActive()) {
            if (!satisfied())
                break;
            m_wait = Wait::None;
            const std::string line = std::move(m_lines.front());
            m_lines.pop_front();
            m_host->runControlLine(line, this);
        }
        m_running = false;
    }

    BoardHost *m_host;
    std::string m_name;
    std::deque<std::string> m_lines;
    QTimer m_sleep;
    Wait m_wait = Wait::None;
    bool m_running = false;
};

BoardHost::BoardHost(HostOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_board(m_options.board),
      m_splitRandom(m_options.splitSeed), m_faults(m_options.faults), m_nextSeed(m_options.seed)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleFrameMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &BoardHost::onIdle);
    connect(&m_demoTimer, &QTimer::timeout, this, &BoardHost::demoPress);
    m_stdinRunner = std::make_unique<ControlRunner>(this, "stdin");
    m_scriptRunner = std::make_unique<ControlRunner>(this, "script");
    connect(this, &BoardHost::stateChanged, this, [this] {
        m_stdinRunner->recheck();
        m_scriptRunner->recheck();
    });
}

BoardHost::~BoardHost() = default;

bool BoardHost::start(QString *error)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(m_options.listenAddress, m_options.listenPort)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_options.listenAddress.toString())
                     .arg(m_options.listenPort)
                     .arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &BoardHost::onNewConnection);
    emitLine(QStringLiteral("listening %1:%2")
                 .arg(m_server->serverAddress().toString())
                 .arg(m_server->serverPort())
                 .toStdString());

    if (m_options.serial) {
        m_pty = new PtyPort(this);
        if (!m_pty->open(m_options.serialLink, error))
            return false;
        connect(m_pty, &PtyPort::bytesReceived, this, &BoardHost::onSerialBytes);
        m_serialOut =
            new OutputQueue([this](const QByteArray &bytes) { m_pty->write(bytes); }, [] {}, this);
        m_serialOut->setSentLog([this](OutputQueue::Kind kind, const QByteArray &bytes) {
            logSent(Link::Serial, kind, bytes);
        });
        emitLine("serial " + m_pty->slavePath().toStdString());
        if (!m_options.serialLink.isEmpty())
            emitLine("serial-link " + m_options.serialLink.toStdString());
        if (m_options.pullAfterMs > 0)
            QTimer::singleShot(m_options.pullAfterMs, this, &BoardHost::pull);
    }

    // Control commands on standard input; its end (a closed pipe) ends nothing else.
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    auto buffer = std::make_shared<std::string>();
    connect(input, &QSocketNotifier::activated, this, [this, input, buffer] {
        char chunk[1024];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            if (n == 0 || errno != EINTR)
                input->setEnabled(false);
            return;
        }
        buffer->append(chunk, static_cast<size_t>(n));
        size_t end = 0;
        while ((end = buffer->find('\n')) != std::string::npos) {
            std::string line = buffer->substr(0, end);
            buffer->erase(0, end + 1);
            m_stdinRunner->addLine(std::move(line));
        }
    });

    if (!m_options.script.isEmpty()) {
        std::ifstream file(m_options.script.toStdString());
        if (!file) {
            *error = QStringLiteral("cannot read the script %1").arg(m_options.script);
            return false;
        }
        std::string line;
        while (std::getline(file, line))
            m_scriptRunner->addLine(line);
    }
    if (m_options.pressEveryMs > 0)
        m_demoTimer.start(m_options.pressEveryMs);
    emitLine("ready");
    return true;
}

void BoardHost::finish()
{
    if (!m_options.flashOut.isEmpty())
        writeFlash(m_options.flashOut);
}

void BoardHost::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!m_client) {
            adopt(socket);
            continue;
        }
        // The board's stack serves one connection. A client that reconnects right after
        // closing may be here before its old connection's end has been seen, so a newcomer
        // gets a short grace before it is turned away.
        m_waiting.push_back(socket);
        QTimer::singleShot(kBusyGraceMs, socket, [this, socket] {
            const auto at = std::find(m_waiting.begin(), m_waiting.end(), socket);
            if (at == m_waiting.end())
                return;
            m_waiting.erase(at);
            emitLine("busy: refused " + peerText(socket));
            socket->abort();
            socket->deleteLater();
        });
    }
}

void BoardHost::adopt(QTcpSocket *socket)
{
    m_client = socket;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_commandsOnConnection = 0;
    m_tcpCutter.reset();
    m_tcpOut = new OutputQueue(
        [socket](const QByteArray &bytes) {
            socket->write(bytes);
            socket->flush();
        },
        [socket] { socket->disconnectFromHost(); }, socket);
    if (m_options.split)
        m_tcpOut->setSplit(&m_splitRandom);
    m_tcpOut->setSentLog([this](OutputQueue::Kind kind, const QByteArray &bytes) {
        logSent(Link::Tcp, kind, bytes);
    });
    connect(socket, &QTcpSocket::readyRead, this, &BoardHost::onTcpReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &BoardHost::onTcpDisconnected);
    emitLine("connect " + peerText(socket));
    emit stateChanged();
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &BoardHost::onTcpReadyRead);
}

void BoardHost::onTcpDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_client)
        return;
    m_tcpOut->clear();
    m_tcpOut = nullptr; // owned by the socket
    m_client = nullptr;
    m_tcpCutter.reset();
    socket->deleteLater();
    emitLine("disconnect");
    if (!m_waiting.empty()) {
        QTcpSocket *next = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        adopt(next);
    }
    emit stateChanged();
}

void BoardHost::onTcpReadyRead()
{
    if (!m_client)
        return;
    const QByteArray bytes = m_client->readAll();
    takeFrames(Link::Tcp, m_tcpCutter.feed(std::string_view(bytes.constData(),
                                                            static_cast<size_t>(bytes.size()))));
    if (m_tcpCutter.hasPending() || m_serialCutter.hasPending())
        m_idleTimer.start();
}

void BoardHost::onSerialBytes(const QByteArray &bytes)
{
    takeFrames(Link::Serial, m_serialCutter.feed(std::string_view(
                                 bytes.constData(), static_cast<size_t>(bytes.size()))));
    if (m_tcpCutter.hasPending() || m_serialCutter.hasPending())
        m_idleTimer.start();
}

void BoardHost::onIdle()
{
    takeFrames(Link::Tcp, m_tcpCutter.flushIdle());
    takeFrames(Link::Serial, m_serialCutter.flushIdle());
}

void BoardHost::takeFrames(Link link, const std::vector<ReceivedFrame> &frames)
{
    for (const auto &frame : frames) {
        if (link == Link::Tcp && (!m_client || m_tcpOut->closing()))
            return; // the connection was closed by an earlier frame of this read
        emitLine((link == Link::Tcp ? "rx: " : "rx/serial: ") + renderBytes(frame.raw));
        if (frame.lateLf || frame.command.empty())
            continue;
        if (m_faults.ignores(frame.command)) {
            emitLine("ignored: " + renderBytes(frame.command));
        } else {
            const Board::Mode before = m_board.mode();
            std::string fault;
            Actions answer =
                m_faults.reshapeAnswer(frame.command, m_board.command(frame.command), &fault);
            if (!fault.empty())
                emitLine(fault);
            apply(answer, link);
            if (m_board.mode() != before)
                emit stateChanged();
        }
        if (link == Link::Tcp && m_client && m_faults.dropsAfter(++m_commandsOnConnection)) {
            emitLine("drop: closing the connection after " + std::to_string(m_faults.dropAfter()) +
                     " commands");
            m_tcpOut->close();
        }
    }
}

void BoardHost::apply(const Actions &actions, Link link)
{
    OutputQueue *out = link == Link::Tcp ? m_tcpOut : m_serialOut;
    bool delayed = false;
    for (const auto &action : actions) {
        switch (action.kind) {
        case Action::Kind::Send:
            if (!out)
                break;
            if (!delayed && m_faults.replyDelayMs() > 0)
                out->pause(m_faults.replyDelayMs());
            delayed = true;
            if (const std::string noise = m_faults.noiseBurst(); !noise.empty())
                out->send(serialLineEnd(QByteArray::fromStdString(noise), link),
                          OutputQueue::Kind::Noise);
            out->send(serialLineEnd(QByteArray::fromStdString(action.text), link));
            break;
        case Action::Kind::Pause:
            if (out)
                out->pause(action.ms);
            break;
        case Action::Kind::Close:
            if (out && link == Link::Tcp)
                out->close();
            break;
        case Action::Kind::Print:
            emitLine(action.text);
            break;
        case Action::Kind::FirmwareReady:
            writeFirmware();
            break;
        case Action::Kind::FlashChanged:
            if (!m_options.flashOut.isEmpty())
                writeFlash(m_options.flashOut);
            break;
        }
    }
}

QByteArray BoardHost::serialLineEnd(QByteArray line, Link link) const
{
    if (link == Link::Serial && m_options.serialCrLineEnds && line.endsWith("\r\n"))
        line.chop(1);
    return line;
}

void BoardHost::logSent(Link link, OutputQueue::Kind kind, const QByteArray &bytes)
{
    if (!m_options.verbose)
        return;
    const char *what = kind == OutputQueue::Kind::Noise ? "noise" : "tx";
    emitLine(std::string(what) + (link == Link::Tcp ? ": " : "/serial: ") +
             renderBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

void BoardHost::broadcast(const Actions &actions)
{
    // Reports of the receiver go to every link that has a peer.
    Actions local;
    for (const auto &action : actions) {
        if (action.kind != Action::Kind::Send)
            local.push_back(action);
    }
    Actions sends;
    for (const auto &action : actions) {
        if (action.kind == Action::Kind::Send)
            sends.push_back(action);
    }
    apply(local, Link::Tcp);
    if (m_client)
        apply(sends, Link::Tcp);
    if (m_pty && m_pty->peerPresent())
        apply(sends, Link::Serial);
}

void BoardHost::press(const std::vector<std::string> &reportLines)
{
    const Board::Mode before = m_board.mode();
    broadcast(m_board.press(reportLines));
    if (m_board.mode() != before)
        emit stateChanged();
}

void BoardHost::pressProtocol(const std::string &text)
{
    irgen::PressCommand command = irgen::parsePressCommand(text);
    if (!command.ok) {
        emitLine("control error: " + command.error);
        return;
    }
    command.request.jitterPercent = m_options.jitterPercent;
    command.request.seed = m_nextSeed++;
    const irgen::RenderResult rendered = irgen::renderPress(command.request);
    if (!rendered.ok) {
        emitLine("control error: " + rendered.error);
        return;
    }
    press(irgen::reportLines(rendered.pairs, rendered.carrierTenthKHz));
}

void BoardHost::pressRaw(const std::string &text)
{
    const irgen::RawPairs raw = irgen::parsePulsePairs(text);
    if (!raw.ok) {
        emitLine("control error: " + raw.error);
        return;
    }
    press(irgen::reportLines(raw.pairs, kRawCarrier));
}

void BoardHost::pressShapes(int count)
{
    // Shape k: the mark grows by 30 % from one shape to the next, beyond the tool's widest
    // judge rate (20 %); after twelve marks the period doubles relative to the mark.
    std::vector<PulsePair> pairs;
    for (int k = 0; k < count; ++k) {
        const auto hi = static_cast<int32_t>(std::lround(250.0 * std::pow(1.3, k % 12)));
        pairs.push_back(PulsePair{hi, hi * (2 + 2 * (k / 12))});
    }
    press(irgen::reportLines(pairs, kRawCarrier));
}

void BoardHost::demoPress()
{
    if (m_board.mode() != Board::Mode::Analyze || m_board.role() != Board::Role::Application)
        return;
    if (!m_client && !(m_pty && m_pty->peerPresent()))
        return;
    // Every protocol the generator knows, in turn, with data whose odd fields are the inverse
    // of the field before them, as many protocols expect.
    const std::vector<std::string> names = irgen::protocolNames();
    if (names.empty())
        return;
    // Stepping through the list by a stride that shares no factor with its length visits every
    // protocol, but mixes the families so the first few presses already show different formats.
    size_t stride = 7;
    while (std::gcd(stride, names.size()) != 1)
        ++stride;
    const std::string name = names[(m_demoNext++ * stride) % names.size()];
    irgen::ProtocolInfo info;
    if (!irgen::findProtocol(name, info))
        return;
    static constexpr uint8_t kSeeds[] = {0x40, 0x12, 0x5A, 0x23, 0x71, 0x0C};
    std::string data;
    uint8_t previous = 0;
    for (size_t i = 0; i < info.fieldBits.size(); ++i) {
        const unsigned mask = (1u << info.fieldBits[i]) - 1u;
        uint8_t value = i % 2 == 1 ? static_cast<uint8_t>(~previous) : kSeeds[(i / 2) % 6];
        value = static_cast<uint8_t>(value & mask);
        previous = value;
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(value));
        data += data.empty() ? hex : std::string(" ") + hex;
    }
    emitLine("demo: press " + name + " " + data);
    pressProtocol(name + " " + data + " 1000");
}

void BoardHost::pull()
{
    if (!m_pty || !m_pty->isOpen())
        return;
    m_pty->pull();
    m_serialOut->clear();
    m_serialCutter.reset();
    emitLine("serial: adapter pulled");
}

void BoardHost::writeFlash(const QString &path)
{
    std::string error;
    if (WriteTableFile(m_board.flashTable(), path.toStdString(), &error))
        emitLine("flash-out: " + path.toStdString());
    else
        emitLine("flash-out error: " + error);
}

void BoardHost::writeFirmware()
{
    if (m_options.firmwareOut.isEmpty())
        return;
    const std::vector<uint8_t> image = m_board.firmware().bytes();
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char *>(image.data()), image.size());
    if (replaceFileContents(m_options.firmwareOut.toStdString(), bytes, &error))
        emitLine("firmware-out: " + m_options.firmwareOut.toStdString());
    else
        emitLine("firmware-out error: " + error);
}

void BoardHost::printStatus()
{
    emitLine(std::string("status: role=") +
             (m_board.role() == Board::Role::Loader ? "loader" : "application") +
             " mode=" + (m_board.mode() == Board::Mode::Analyze ? "analyze" : "trans") +
             " kzn=" + (m_board.kznMode() ? "on" : "off") +
             " tcp=" + (m_client ? "connected" : "idle") + " serial=" +
             (!m_pty                 ? "off"
              : !m_pty->isOpen()     ? "pulled"
              : m_pty->peerPresent() ? "open"
                                     : "idle") +
             " stored=" + std::to_string(m_board.flashTable().filledRowCount()));
}

void BoardHost::runControlLine(const std::string &line, ControlRunner *runner)
{
    const ControlCommand command = parseControlCommand(line);
    if (!command.error.empty()) {
        emitLine("control error: " + command.error);
        return;
    }
    using Kind = ControlCommand::Kind;
    switch (command.kind) {
    case Kind::None:
        break;
    case Kind::Press:
        pressProtocol(command.text);
        break;
    case Kind::PressRaw:
        pressRaw(command.text);
        break;
    case Kind::PressShapes:
        pressShapes(command.number);
        break;
    case Kind::FlashOut: {
        const QString path =
            command.text.empty() ? m_options.flashOut : QString::fromStdString(command.text);
        if (path.isEmpty())
            emitLine("control error: flash-out needs a file (or --flash-out)");
        else
            writeFlash(path);
        break;
    }
    case Kind::Drop:
        if (m_client) {
            emitLine("drop: closing the connection");
            m_client->abort();
        }
        break;
    case Kind::Pull:
        pull();
        break;
    case Kind::Ignore:
        m_faults.ignore(command.text);
        break;
    case Kind::Delay:
        m_faults.setReplyDelayMs(command.number);
        break;
    case Kind::Jitter:
        m_options.jitterPercent = command.number;
        break;
    case Kind::Sleep:
        runner->sleep(command.number);
        break;
    case Kind::WaitClient:
        runner->waitFor(ControlRunner::Wait::Client);
        break;
    case Kind::WaitAnalyze:
        runner->waitFor(ControlRunner::Wait::Analyze);
        break;
    case Kind::Status:
        printStatus();
        break;
    case Kind::Help:
        for (const auto &text : controlCommandHelp())
            emitLine(text);
        break;
    case Kind::Quit:
        emit quitRequested();
        break;
    }
}

} // namespace qmx::sim
