#pragma once

#include "board.h"
#include "fault_plan.h"
#include "frame_cutter.h"
#include "output_queue.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace qmx::sim {

class PtyPort;
struct ControlCommand;

/// Everything the command line sets.
struct HostOptions
{
    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 listenPort = 60000;
    bool serial = false;
    QString serialLink;
    QString flashOut;
    QString firmwareOut;
    QString script;
    int pressEveryMs = 0;
    bool split = false;
    quint32 splitSeed = 0;
    int jitterPercent = 0;
    quint32 seed = 1; ///< first seed of the jitter; each press takes the next
    int pullAfterMs = 0;
    FaultOptions faults;
    bool verbose = false;
    /// Answer lines on the serial line end in CR alone instead of CR LF, as some boards do.
    bool serialCrLineEnds = false;
    BoardOptions board;
};

/// Runs one command source (standard input or a script) in order: "sleep" and the waits hold
/// the commands after them.
class ControlRunner;

/// The simulated board on its links: the TCP server (one client at a time), the optional
/// pseudo-terminal, the control commands, the demo presses and the faults.
class BoardHost : public QObject
{
    Q_OBJECT
public:
    explicit BoardHost(HostOptions options, QObject *parent = nullptr);
    ~BoardHost() override;

    /// Listens and opens the serial line; prints "listening ADDR:PORT" (and "serial PATH").
    bool start(QString *error);
    /// Writes the flash table when --flash-out was given. Called once at the end.
    void finish();

    /// Runs one control line. "sleep" and the waits are handed back to `runner`, which holds
    /// its following lines until they are over.
    void runControlLine(const std::string &line, ControlRunner *runner);

    const Board &board() const { return m_board; }
    bool clientConnected() const { return m_client != nullptr; }

signals:
    /// A client came or went, or the board's mode changed: waiting runners look again.
    void stateChanged();
    void quitRequested();

private:
    enum class Link { Tcp, Serial };

    void onNewConnection();
    void adopt(QTcpSocket *socket);
    void onTcpReadyRead();
    void onTcpDisconnected();
    void onSerialBytes(const QByteArray &bytes);
    void onIdle();
    void takeFrames(Link link, const std::vector<ReceivedFrame> &frames);
    void apply(const Actions &actions, Link link);
    /// `line` with the line end the board uses on `link`.
    QByteArray serialLineEnd(QByteArray line, Link link) const;
    void logSent(Link link, OutputQueue::Kind kind, const QByteArray &bytes);
    void broadcast(const Actions &actions);
    void press(const std::vector<std::string> &reportLines);
    void pressProtocol(const std::string &text);
    void pressRaw(const std::string &text);
    void pressShapes(int count);
    void demoPress();
    void pull();
    void writeFlash(const QString &path);
    void writeFirmware();
    void printStatus();

    HostOptions m_options;
    Board m_board;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    std::vector<QTcpSocket *> m_waiting; ///< clients in their grace period while one is served
    OutputQueue *m_tcpOut = nullptr;
    FrameCutter m_tcpCutter;
    int m_commandsOnConnection = 0;
    PtyPort *m_pty = nullptr;
    OutputQueue *m_serialOut = nullptr;
    FrameCutter m_serialCutter;
    QTimer m_idleTimer; ///< ends frames of a sender that uses no delimiter
    QTimer m_demoTimer;
    size_t m_demoNext = 0;
    std::mt19937 m_splitRandom;
    FaultPlan m_faults;
    quint32 m_nextSeed = 1;
    std::unique_ptr<ControlRunner> m_stdinRunner;
    std::unique_ptr<ControlRunner> m_scriptRunner;
};

} // namespace qmx::sim
