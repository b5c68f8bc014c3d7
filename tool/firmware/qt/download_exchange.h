#pragma once

#include "download_reply.h"
#include "hex_scan.h"
#include "hex_send.h"
#include "run_gate.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

namespace qmx {

class BoardLink;

// The firmware update over the TCP channel: asks the running firmware to hand over to its
// loader, reconnects to the loader, has it erase the sectors the image needs and sends the
// Intel HEX image line by line, then restarts the board with "Reset".
//
// The window and the command-line companion both drive this one object; it only reports
// (signals) and never shows anything. It is driven by the board's replies, two one-second
// pauses and the caller; nothing waits in a loop. The image is read and checked once, at the
// press that starts the download, and those bytes are what the loader gets. Records go out back
// to back, but never more than kSendAheadBytes ahead of the loader's acknowledgements, so that
// after an error, a cancel or a close only a few dozen records are still on their way.
//
// The exchange holds the link's run gate from the start of a download to its outcome (or until
// it is abandoned); a stop asked of the gate ends it like a closed window.
class DownloadExchange : public QObject
{
    Q_OBJECT

public:
    enum class DownloadPhase { Idle = 0, Handshake = 1, Sending = 2, CancelRequested = 3 };
    Q_ENUM(DownloadPhase)
    enum class AutoStartAction { None = 0, Reconnect = 1, SendImage = 2 };
    Q_ENUM(AutoStartAction)
    enum class Outcome { Completed, Failure, Cancel };
    Q_ENUM(Outcome)

    // "Completed", "Failure" or "Cancel".
    static QString outcomeText(Outcome outcome);

    // The link's settings give the image (`HexFilePath`), the address and the framing.
    explicit DownloadExchange(BoardLink &link, QObject *parent = nullptr);
    ~DownloadExchange() override;

    DownloadPhase phase() const;
    // The Download button is down: replies are acted on and the link's events serve the
    // download.
    bool armed() const;
    AutoStartAction autoStartAction() const { return m_autoStartAction; }
    bool autoStartPending() const { return m_autoStart.isActive(); }
    int LastSector() const { return m_lastSector; }
    const std::string &ExpectedEraseReply() const { return m_expectedEraseReply; }
    // The board reported an error since the last sending phase began.
    bool DownloadFailed() const { return m_stop == Stop::Failure; }

    // While shown, every TCP arrival comes here instead of the link's line handling.
    void setWindowShown(bool shown);

    // A wait for the board longer than this ends the download as "Failure" (the companion's
    // --timeout); 0, the default, waits until the user cancels.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

    // Each opening of the window: phase Idle, no pending action, button up.
    void activate();
    // The window closed: button up, phase Idle. A sending phase, or the pause before it, stops
    // after the current record with the outcome "Cancel".
    void abandon();

    // The Download press; the button has already toggled. Under way, it cancels. Otherwise it
    // reads and checks the image (`imageScanned` and LastSector) and starts, connecting first when
    // needed; an image that cannot be read or fails the check gives the outcome "Failure" with
    // the reason and nothing is sent, not even the start command.
    void press();
    // Cancels as a press under way does, without the scan. Returns true when an outcome will
    // follow (the sending phase or the pause before it), false when the download simply
    // stopped.
    bool cancel();

    // Scans the image at `HexFilePath`: its text goes out with `imageScanned`, its sector to
    // LastSector. What is sent is read again at the press.
    firmware::HexScanResult scan();

    // Records of the sending phase under way (or the last one) written to the socket, and
    // acknowledged by the loader.
    int recordsSent() const { return m_recordsSent; }
    int recordsAcknowledged() const { return m_acknowledged; }

    void StartEtherDownload();
    void TakeDownloadReply(QTcpSocket *socket);
    void ScheduleAutoStart(AutoStartAction action);

    // Framed bytes of records sent but not yet acknowledged, at most; more wait for the next
    // acknowledgement. About 90 records of 16 data bytes: enough to keep the loader busy on a
    // local network, few enough that a stop is felt at once.
    static constexpr qint64 kSendAheadBytes = 4 * 1024;
    static constexpr int kAutoStartMs = 1000;
    // Longest wait for the board to close the connection after the final "Reset", ms.
    static constexpr int kResetLingerMs = 5000;

signals:
    void armedChanged(bool armed);
    // The image was scanned or read: the scan's text (its last address and erase sector, or why
    // it cannot be used).
    void imageScanned(const QString &scanText);
    // The loader announced itself: its line and whatever came with it.
    void loaderAnnounced(const QString &announcement);
    // The records went out as far as this address (once per batch, when it changed).
    void recordAddressChanged(const QString &address);
    // The window's message label: shown from the start command until records go out.
    void preparingShown(bool shown);
    // A new download begins: the log is emptied.
    void logCleared();
    void startCommandSent(const QString &command);
    // Every received line except the acknowledgement ".".
    void replyLine(const QString &line);
    // One record (or other line of the image) went to the socket, as read.
    void recordSent(const QString &line);
    // The sending phase began: no record has gone out yet.
    void sendingStarted();
    // True from the press that starts a download (its image read and checked) until its end:
    // the File button is disabled meanwhile.
    void imageLocked(bool locked);
    // Records begin: progress runs from 0 to `bytes`, the image up to its end-of-file record.
    void imageLoaded(qint64 bytes);
    // After each batch: the offset just past the last line sent (the image's `imageLoaded`
    // bytes once the end-of-file record is out), the lines sent so far.
    void progress(qint64 position, int lines);
    // The outcome is known; the window shows it in a box before the board is reset. A Failure
    // comes with its reason: the image refused (path, line and why), the board's error line
    // with the record's number, a dropped connection or a silent board, with the count of
    // records acknowledged. An image refused at the press is followed by nothing else: nothing
    // was started.
    void outcomeDecided(Outcome outcome, const QString &reason);
    // "Reset" went out and the connection is closed (by the restarting board, or after
    // kResetLingerMs); the window closes unless its log shows.
    void finished(Outcome outcome);
    // ScheduleAutoStart's sound.
    void chimeRequested();

private:
    // What the Download button shows: its phase, and whether it is down.
    enum class Request {
        Idle,            ///< up, phase Idle
        Connecting,      ///< down, phase Idle: pressed without a connection; starts once it opens
        Handshake,       ///< down: the start command went out, or the loader announced itself
        Sending,         ///< down: records are being sent
        CancelRequested, ///< up: pressed again while a download was under way
    };
    // Where the download itself stands. It may lag behind the button (a cancelled sending ends
    // at its next step) and goes on after it (the outcome, the final "Reset").
    enum class Step {
        None,               ///< no records out or due: the handshake, or nothing under way
        Sending,            ///< records go out
        Sent,               ///< every line of the image went out; acknowledgements are awaited
        Decided,            ///< the outcome is known and about to be shown; then "Reset"
        DecidedBeforeImage, ///< as Decided, but the loader never waited for records: no "Reset"
        Reporting,          ///< the outcome is being shown (its box may be open)
        Resetting,          ///< "Reset" went out; the board's closing of the connection is awaited
        Detached,           ///< the link is gone: nothing more happens
    };
    // Why a sending phase stops; a later reason replaces an earlier one only when stronger.
    enum class Stop { No, Cancel, LinkLost, Failure };

    // Sets what the button shows and tells the link whether a download is under way.
    void setRequest(Request request);
    // As setRequest, and the window raises or lowers the button to match.
    void showRequest(Request request);
    // Records go out, or all have and their acknowledgements are awaited.
    bool sending() const { return m_step == Step::Sending || m_step == Step::Sent; }
    // The outcome is known; the download is being ended.
    bool decided() const;
    // Takes the run gate for a download; false when another run holds it.
    bool begin();
    void release();
    void reconnect();
    void onConnected();
    void onDisconnected();
    void onStopRequested();
    void onAutoStartTimer();
    void act(firmware::DownloadReply reply);
    void send(std::string_view command);
    void RunDownload();
    // Reads and checks the image for a download; false (and the outcome) when it is refused.
    bool loadImage();
    // Writes records while fewer than kSendAheadBytes are unacknowledged, or ends the sending.
    void pump();
    qint64 unacknowledgedBytes() const;
    QString acknowledgedText() const;
    void queuePump();
    Stop stopReason() const;
    void checkDrained();
    void queueFinish(Outcome outcome, bool resetBoard);
    void finish();
    void closeAfterReset();
    void restartWatchdog();
    void onWatchdog();

    BoardLink &m_link;
    Request m_request = Request::Idle;
    Step m_step = Step::None;
    // A board error ("error" in a reply) since the last sending phase began, or the connection
    // lost under the records.
    Stop m_stop = Stop::No;
    // The outcome, once decided().
    Outcome m_outcome = Outcome::Cancel;
    AutoStartAction m_autoStartAction = AutoStartAction::None;
    int m_lastSector = 0;
    std::string m_expectedEraseReply;
    // Received text not yet cut into lines; kept while the window is closed and opened again.
    firmware::DownloadReplyBuffer m_replies;
    QTimer m_autoStart;
    QTimer m_watchdog;
    QTimer m_linger;
    int m_replyTimeoutMs = 0;
    std::optional<RunScope> m_run;

    // The image of the download under way, read and checked at its press.
    firmware::HexImage m_image;

    // The sending phase.
    size_t m_position = 0;         ///< where the next line begins
    size_t m_progressPosition = 0; ///< where the line after the last one sent begins
    std::string m_frameHead;
    std::string m_frameTail;
    std::string m_frame;
    firmware::RecordAddress m_address;
    int m_linesSent = 0;
    int m_recordsSent = 0;  ///< lines that are not blank: the loader answers each
    int m_acknowledged = 0; ///< "." received in this sending phase
    qint64 m_bytesSent = 0; ///< framed bytes of the records written in this sending phase
    /// m_bytesSent after each record: what an acknowledgement of that record clears.
    std::vector<qint64> m_recordEnds;
    QString m_failureReason;
};

} // namespace qmx
