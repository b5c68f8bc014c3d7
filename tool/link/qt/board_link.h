#pragma once

#include "run_gate.h"
#include "settings.h"
#include "tcp_lines.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <deque>
#include <string>

namespace qmx {

class SerialChannel;

// The board closing its end of the TCP channel: an ordinary disconnection, not a failure.
inline bool linkClosedByBoard(const QTcpSocket &socket)
{
    return socket.error() == QAbstractSocket::RemoteHostClosedError;
}

// A connection attempt is under way (looking up the host's name counts).
inline bool linkAttemptPending(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::HostLookupState ||
           socket.state() == QAbstractSocket::ConnectingState;
}

// The link to the board: the TCP channel with its connection state, the serial channel with
// its port, the framing and sending of commands, the reply flag that waits end on, and the
// routing of received lines.
//
// Everything runs on the GUI thread. The object does no presentation: it emits a signal for
// everything the main window shows or does, and the window connects them. States go out as
// states (the window words them), never as ready-made status texts. The settings record
// belongs to the window and outlives this object; host, port and framing are read from it at
// every use, so a change in a dialog takes effect with the next connection or command.
//
// Both channels may be open at once: `SendCommand` writes on each, and the lines of both are
// routed through the same queued step and the same signals, so learning, replies and runs
// work on whichever channel is open.
class BoardLink : public QObject
{
    Q_OBJECT

public:
    // The state of the channels as the user is told of it, with the peer or the port it
    // concerns (the window decides the words).
    enum class LinkStatus {
        None,         ///< nothing to show: a connection request, or no port open any more
        Connected,    ///< the TCP connection opened; the description is the peer's name
        Disconnected, ///< the TCP connection ended
        PortOpen,     ///< the serial port is open; the description is the name it was opened by
        PortOff,      ///< the serial port could not be opened, or was lost
    };
    Q_ENUM(LinkStatus)

    explicit BoardLink(Settings &settings, QObject *parent = nullptr);
    ~BoardLink() override;

    Settings &settings() { return m_settings; }

    // true from the connected notification until the disconnected or error notification.
    bool TcpConnected() const { return m_tcpConnected; }

    // Opens (true) or closes (false) the TCP connection to the host and port of the settings.
    // Reports LinkStatus::None first. Opening does nothing while connected, lets a pending attempt
    // for the same address run on and replaces one for another address; closing leaves a
    // pending attempt alone and always closes an established connection, whatever address the
    // settings hold. Opening returns false, after emitting the refusal message, when the host
    // (compared without case) or port differs from those of an established connection; the
    // settings then get the connected address back, so that they never name a board the tool
    // is not talking to. Callers stop what they were doing on false.
    bool SetTcpConnection(bool open);

    // Ends the connection, or a pending attempt, whatever address the settings hold now, and
    // marks the link not connected: the close of the main window, which must not be refused.
    void closeConnection();

    // Writes one TCP frame of the command (framing from the settings). Nothing happens while
    // not connected; bytes the socket does not accept are lost.
    void TcpSend(const QString &command);

    // Sends the command on every open channel, TCP first; the reply flag is cleared first, so
    // that a wait that follows sees the answer to this command on either channel.
    void SendCommand(const QString &command);

    // The serial port is open.
    bool ComOpen() const;
    // Closes any open port, then opens the one the settings name with their line settings.
    // When the device cannot be opened: the "INVALID HANDLE" / "Comm Open" message,
    // LinkStatus::PortOff and learning off. The receive delimiter and time-out hold until the
    // next open.
    void OpenSerialPort();
    // Closes the port, if open, and reports LinkStatus::None. Never shows anything, so the close
    // of the main window may call it.
    void CloseSerialPort();
    // Reports LinkStatus::None, then LinkStatus::PortOpen with the port's name while it is
    // open.
    void UpdatePortStatus();
    // The serial channel, for the command line's own reading of a last, unfinished line.
    SerialChannel *serialChannel() const { return m_serial; }

    // Runs the event loop until the reply flag is set or `timeoutMs` has passed; user input,
    // timers and socket notifications are handled meanwhile. true when the flag was seen set
    // (at once, without running the loop, when it already is). A wait also ends, with false,
    // when the last open channel closes or is lost: nothing would answer then. A stop asked of the
    // run gate does not cut a wait short: the step's answer may still come, and runs stop between
    // steps.
    bool WaitForReply(unsigned timeoutMs);

    // A channel to the board is open: the TCP connection or the serial port.
    bool linkOpen() const { return m_tcpConnected || ComOpen(); }

    // The one run that waits at a time; every run that calls WaitForReply holds it.
    RunGate &runGate() { return *m_runGate; }

    bool ReplyFlag() const { return m_replyFlag; }
    void setReplyFlag(bool value);

    // 0 no registration, 1 opening exchange and flash erase, 2 writing table records; decides
    // which TCP lines count as replies and where they go.
    int registrationState() const { return m_registrationState; }
    void setRegistrationState(int state) { m_registrationState = state; }

    // While the firmware window is shown, every TCP read goes to `downloadDataReady` instead of
    // the line assembler; the receiver reads the socket itself.
    void setDownloadWindowShown(bool shown) { m_downloadWindowShown = shown; }
    bool downloadWindowShown() const { return m_downloadWindowShown; }

    // While a download is under way (the Download button is down) socket errors show no box,
    // a connection emits `downloadConnected` instead of greeting the board, and a lost
    // connection also emits `downloadDisconnected`.
    void setDownloadArmed(bool armed) { m_downloadArmed = armed; }
    bool downloadArmed() const { return m_downloadArmed; }

    // The socket, for the firmware download's own reads.
    QTcpSocket *socket() const { return m_socket; }

    // Reading notifications take at most this many bytes at a time; larger arrivals are read
    // in several such pieces within the same notification.
    static constexpr qint64 kReadPieceBytes = 4095;

signals:
    // The channels' state changed; `description` is the peer's name (Connected) or the port's
    // (PortOpen), else empty.
    void linkStatusChanged(qmx::BoardLink::LinkStatus status, const QString &description);
    // The TCP connection opened (true) or ended (false): the connect button's state.
    void connectionChanged(bool connected);
    // A modal message the window shows through its message function, with an exclamation
    // icon and an OK button ("Socket Error!" / "Warning", or the refusal to change the
    // address of a socket in use), worded in the language the program installed.
    void messageRequested(const QString &text, const QString &caption);

    // Every assembled line, as rendered, before it is routed (for tools that show all of them).
    void lineReceived(const QString &line);
    // A line for the log `memoRecv`, applying its 1000-line limit.
    void logLine(const QString &line);
    // A line for the log `memoRecv`, without the limit.
    void logLineUnlimited(const QString &line);
    // A waveform report line ("[" ...), for TakeWaveReport.
    void waveReport(const QString &line);
    // A learned-code report line ("Ave." ...), for TakeLearnReport.
    void learnReport(const QString &line);
    // The board is in analyse mode (true, "Analyze Mode"), or learning ended: "Trans Mode" over
    // TCP, or the serial port was lost or could not be opened (false).
    void learningModeRequested(bool on);
    // The board's "Trans Mode" on the serial line: after a learn with Cursor Auto it left
    // analyse mode on its own, otherwise learning ended; whoever owns learning decides.
    void transModeReported();

    // Data arrived while the firmware window is shown; read it from `socket`.
    void downloadDataReady(QTcpSocket *socket);
    // The connection opened while a download is under way (StartEtherDownload or "Ver").
    void downloadConnected();
    // The connection closed while a download is under way (schedule the reconnection).
    void downloadDisconnected();

    // The reply flag became true.
    void replyFlagSet();
    // SendCommand put the command on a channel (for logs and tests that follow a run).
    void commandSent(const QString &command);

    // The serial port was opened (true) or closed or lost (false).
    void serialOpenChanged(bool open);
    // The serial port took fewer bytes than the frame held (`written` is -1 on a write error).
    void serialWriteShort(qint64 frameBytes, qint64 written);

private:
    void ClientSocketConnect();
    void ClientSocketDisconnect();
    void ClientSocketError();
    void ClientSocketRead();
    void reportSocketError();
    void routePendingLines();
    void routeTcpLine(const std::string &line);
    void routeComLine(const std::string &line);
    void dispatchLine(const LineRoute &route, const std::string &line);
    void queueLine(std::string line, bool serial, bool unfinished = false);
    void serialPortLost();

    Settings &m_settings;
    QTcpSocket *m_socket = nullptr;
    // The address the socket was last given; a socket in use refuses a different one.
    QString m_socketHost;
    int m_socketPort = 0;
    bool m_tcpConnected = false;
    bool m_replyFlag = false;
    int m_registrationState = kNoRegistration;
    bool m_downloadWindowShown = false;
    bool m_downloadArmed = false;
    TcpLineAssembler m_assembler;
    // Lines read but not yet routed, of both channels in the order they arrived (serial ones
    // already rendered). Routing runs as a queued step, never inside a read notification: a
    // box opened by a line's handler would otherwise stall every later read until it closes
    // (a device does not notify again while its slot runs).
    struct PendingLine
    {
        std::string text;
        bool serial = false;
        bool unfinished = false; ///< cut off by the end of the connection: logged only
    };
    std::deque<PendingLine> m_pendingLines;
    bool m_routeQueued = false;
    RunGate *m_runGate = nullptr;
    SerialChannel *m_serial = nullptr;
    // The name the open port was opened by; the settings may be edited meanwhile.
    QString m_serialPortName;
};

} // namespace qmx
