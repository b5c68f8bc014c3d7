#include "download_exchange.h"

#include "board_link.h"
#include "cp932.h"
#include "frames.h"

#include <QMetaMethod>
#include <QSignalBlocker>

#include <algorithm>

namespace qmx {

namespace {

// Board text is code page 932; records and replies are nearly always plain ASCII.
QString boardText(std::string_view bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromStdString(cp932ToUtf8(bytes));
}

} // namespace

QString DownloadExchange::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Completed:
        return QStringLiteral("Completed");
    case Outcome::Failure:
        return QStringLiteral("Failure");
    case Outcome::Cancel:
        break;
    }
    return QStringLiteral("Cancel");
}

DownloadExchange::DownloadExchange(BoardLink &link, QObject *parent) : QObject(parent), m_link(link)
{
    m_autoStart.setSingleShot(true);
    // The pause is part of the loader's timing; a coarse timer may stretch it by 5 %.
    m_autoStart.setTimerType(Qt::PreciseTimer);
    connect(&m_autoStart, &QTimer::timeout, this, &DownloadExchange::onAutoStartTimer);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &DownloadExchange::onWatchdog);

    connect(&m_link, &BoardLink::downloadDataReady, this, &DownloadExchange::TakeDownloadReply);
    connect(&m_link, &BoardLink::downloadConnected, this, &DownloadExchange::onConnected);
    connect(&m_link, &BoardLink::downloadDisconnected, this, &DownloadExchange::onDisconnected);
    connect(&m_link, &BoardLink::connectionChanged, this, [this](bool connected) {
        if (connected)
            return;
        if (sending()) {
            m_stop = std::max(m_stop, Stop::LinkLost);
            queuePump();
        }
        if (m_step == Step::Resetting)
            closeAfterReset();
    });
    m_linger.setSingleShot(true);
    connect(&m_linger, &QTimer::timeout, this, &DownloadExchange::closeAfterReset);
    connect(m_link.socket(), &QTcpSocket::bytesWritten, this, [this] {
        if (sending())
            pump();
    });
    connect(&m_link.runGate(), &RunGate::stopRequestedNow, this,
            &DownloadExchange::onStopRequested);
    // The window that owns this object may outlive the link by a moment when the main window
    // goes (the link is its older child). The gate is still there when the link announces its
    // end; a download holding it lets go quietly, since the windows that listen to the gate
    // are going too. Nothing that would reach the link runs any more.
    connect(&m_link, &QObject::destroyed, this, [this, gate = &m_link.runGate()] {
        m_step = Step::Detached;
        m_autoStart.stop();
        m_watchdog.stop();
        m_linger.stop();
        const QSignalBlocker quiet(gate);
        m_run.reset();
    });
}

DownloadExchange::~DownloadExchange()
{
    if (m_step == Step::Detached)
        return;
    m_link.setDownloadArmed(false);
    m_link.setDownloadWindowShown(false);
}

DownloadExchange::DownloadPhase DownloadExchange::phase() const
{
    switch (m_request) {
    case Request::Idle:
    case Request::Connecting:
        break;
    case Request::Handshake:
        return DownloadPhase::Handshake;
    case Request::Sending:
        return DownloadPhase::Sending;
    case Request::CancelRequested:
        return DownloadPhase::CancelRequested;
    }
    return DownloadPhase::Idle;
}

bool DownloadExchange::armed() const
{
    return m_request == Request::Connecting || m_request == Request::Handshake ||
           m_request == Request::Sending;
}

bool DownloadExchange::decided() const
{
    return m_step == Step::Decided || m_step == Step::DecidedBeforeImage ||
           m_step == Step::Reporting || m_step == Step::Resetting;
}

void DownloadExchange::setWindowShown(bool shown)
{
    m_link.setDownloadWindowShown(shown);
}

void DownloadExchange::setRequest(Request request)
{
    m_request = request;
    if (m_step != Step::Detached)
        m_link.setDownloadArmed(armed());
}

void DownloadExchange::showRequest(Request request)
{
    setRequest(request);
    emit armedChanged(armed());
}

bool DownloadExchange::begin()
{
    if (m_run)
        return true;
    m_run.emplace(m_link.runGate());
    if (m_run->entered()) {
        emit imageLocked(true);
        return true;
    }
    m_run.reset();
    return false;
}

void DownloadExchange::release()
{
    m_watchdog.stop();
    const bool held = m_run.has_value();
    m_run.reset();
    m_image = {};
    if (held)
        emit imageLocked(false);
}

void DownloadExchange::restartWatchdog()
{
    if (m_replyTimeoutMs > 0 && m_run && !decided())
        m_watchdog.start(m_replyTimeoutMs);
}

firmware::HexScanResult DownloadExchange::scan()
{
    firmware::HexScanResult result = firmware::ScanHexImage(m_link.settings().HexFilePath);
    m_lastSector = result.lastSector;
    emit imageScanned(QString::fromStdString(result.statusText));
    return result;
}

bool DownloadExchange::loadImage()
{
    m_image = firmware::loadHexImage(m_link.settings().HexFilePath);
    m_lastSector = m_image.ok() ? m_image.check.lastSector : 0;
    emit imageScanned(QString::fromStdString(m_image.statusText));
    if (m_image.ok())
        return true;
    const QString reason = QString::fromStdString(m_image.statusText);
    m_image = {};
    // Nothing went to the board, not even the start command.
    emit outcomeDecided(Outcome::Failure, reason);
    return false;
}

void DownloadExchange::activate()
{
    m_autoStartAction = AutoStartAction::None;
    showRequest(Request::Idle);
}

void DownloadExchange::abandon()
{
    const Request was = m_request;
    const bool pausedBeforeImage =
        m_autoStart.isActive() && m_autoStartAction == AutoStartAction::SendImage;
    showRequest(Request::Idle);
    if (decided())
        return;
    if (was == Request::Sending && sending()) {
        queuePump();
        return;
    }
    if (pausedBeforeImage) {
        m_autoStart.stop();
        queueFinish(Outcome::Cancel, true);
        return;
    }
    release();
}

void DownloadExchange::press()
{
    if (decided()) {
        // The last download is still closing its connection; nothing new starts under it.
        showRequest(Request::Idle);
        return;
    }
    if (phase() != DownloadPhase::Idle) {
        // The image of the download under way stays as it was read.
        cancel();
        return;
    }
    // The phase rules start a download at any press in Idle, whatever the button showed. The
    // image is read here, once: what was checked is what the board gets, whatever happens to
    // the file meanwhile.
    if (!loadImage() || !begin()) {
        showRequest(Request::Idle);
        return;
    }
    showRequest(Request::Connecting);
    emit logCleared();
    if (m_link.TcpConnected())
        StartEtherDownload();
    else
        reconnect();
}

bool DownloadExchange::cancel()
{
    if (decided())
        return true;
    if (phase() == DownloadPhase::Idle) {
        // Only a connection attempt can be under way; it no longer starts anything.
        showRequest(Request::Idle);
        release();
        return false;
    }
    showRequest(Request::CancelRequested);
    if (sending()) {
        queuePump();
        return true;
    }
    if (m_autoStart.isActive() && m_autoStartAction == AutoStartAction::SendImage) {
        m_autoStart.stop();
        queueFinish(Outcome::Cancel, true);
        return true;
    }
    release();
    return false;
}

void DownloadExchange::onStopRequested()
{
    if (!m_run)
        return;
    if (sending()) {
        queuePump();
        return;
    }
    abandon();
}

void DownloadExchange::reconnect()
{
    m_link.SetTcpConnection(true);
    restartWatchdog();
}

void DownloadExchange::onConnected()
{
    if (!armed())
        return;
    restartWatchdog();
    if (m_request == Request::Connecting)
        StartEtherDownload();
    else
        send(firmware::kVerCommand);
}

void DownloadExchange::onDisconnected()
{
    // A connection lost under the records ends the sending; the board still waits in its
    // loader for a new start.
    if (m_step != Step::None)
        return;
    ScheduleAutoStart(AutoStartAction::Reconnect);
}

void DownloadExchange::send(std::string_view command)
{
    m_link.TcpSend(QString::fromUtf8(command.data(), static_cast<qsizetype>(command.size())));
    restartWatchdog();
}

void DownloadExchange::StartEtherDownload()
{
    setRequest(Request::Handshake);
    const Settings &settings = m_link.settings();
    const std::string command =
        firmware::etherDownloadCommand(settings.tcp.Host, settings.tcp.Port);
    emit startCommandSent(QString::fromStdString(command));
    send(command);
    emit preparingShown(true);
}

void DownloadExchange::TakeDownloadReply(QTcpSocket *socket)
{
    const QByteArray bytes = socket->readAll();
    m_replies.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    restartWatchdog();
    while (const std::optional<std::string> line = m_replies.takeLine()) {
        const firmware::DownloadReply reply =
            firmware::classifyDownloadReply(*line, armed(), m_expectedEraseReply);
        if (reply == firmware::DownloadReply::Acknowledge) {
            m_link.setReplyFlag(true);
            // Acknowledgements that come after the outcome still count: the records were sent.
            if (sending() || m_step == Step::Decided)
                ++m_acknowledged;
            continue;
        }
        emit replyLine(boardText(*line));
        if (reply == firmware::DownloadReply::Error && sending() && m_failureReason.isEmpty())
            m_failureReason = QStringLiteral("record %1: the board answered \"%2\" (%3)")
                                  .arg(m_acknowledged + 1)
                                  .arg(boardText(*line), acknowledgedText());
        act(reply);
    }
    // Acknowledgements make room for more records; an error or a cancel ends the sending here.
    if (sending())
        pump();
}

QString DownloadExchange::acknowledgedText() const
{
    return QStringLiteral("%1 of %2 records acknowledged")
        .arg(m_acknowledged)
        .arg(m_image.check.records);
}

void DownloadExchange::act(firmware::DownloadReply reply)
{
    using firmware::DownloadReply;
    switch (reply) {
    case DownloadReply::Acknowledge:
    case DownloadReply::None:
        break;
    case DownloadReply::CloseConnection:
        m_link.SetTcpConnection(false);
        break;
    case DownloadReply::SendReset:
        send(firmware::kResetCommand);
        break;
    case DownloadReply::LoaderAnnounced:
        setRequest(Request::Handshake);
        send(firmware::lastSectorCommand(m_lastSector));
        m_expectedEraseReply = firmware::expectedEraseReply(m_lastSector);
        emit loaderAnnounced(boardText(m_replies.lastLineAndRest()));
        break;
    case DownloadReply::EraseDone:
        send(firmware::kDownloadReadyCommand);
        break;
    case DownloadReply::ReadyForImage:
        // Only the handshake leads to the image; a second sending phase must not start in the
        // middle of the first.
        if (m_step == Step::None)
            ScheduleAutoStart(AutoStartAction::SendImage);
        break;
    case DownloadReply::Error:
        m_stop = Stop::Failure;
        if (sending())
            queuePump();
        break;
    }
}

void DownloadExchange::ScheduleAutoStart(AutoStartAction action)
{
    emit chimeRequested();
    m_autoStartAction = action;
    m_watchdog.stop();
    m_autoStart.start(kAutoStartMs);
}

void DownloadExchange::onAutoStartTimer()
{
    switch (m_autoStartAction) {
    case AutoStartAction::Reconnect:
        reconnect();
        break;
    case AutoStartAction::SendImage:
        RunDownload();
        break;
    case AutoStartAction::None:
        // The window was opened again since the pause began.
        break;
    }
}

void DownloadExchange::RunDownload()
{
    if (m_step != Step::None)
        return;
    if (m_request != Request::Handshake) {
        // Cancelled or closed during the pause: the board waits for records and gets "Reset".
        queueFinish(Outcome::Cancel, true);
        return;
    }
    setRequest(Request::Sending);
    emit sendingStarted();

    m_stop = Stop::No;
    m_position = 0;
    m_progressPosition = 0;
    m_linesSent = 0;
    m_recordsSent = 0;
    m_acknowledged = 0;
    m_bytesSent = 0;
    m_recordEnds.clear();
    m_failureReason.clear();
    m_address = firmware::RecordAddress();

    if (!m_image.ok()) {
        // Only a download that read and checked its image gets here.
        m_failureReason = QStringLiteral("no checked image to send");
        queueFinish(Outcome::Failure, true);
        return;
    }
    const Settings &settings = m_link.settings();
    // Header and delimiter of the framing; the lines go out as read, not re-encoded.
    const std::string bare = tcpFrame("", settings.tcp.SendHead, settings.tcp.SendDlmt);
    m_frameTail = tcpFrame("", "", settings.tcp.SendDlmt);
    m_frameHead = bare.substr(0, bare.size() - m_frameTail.size());
    m_recordEnds.reserve(static_cast<size_t>(m_image.check.records));

    m_step = Step::Sending;
    emit preparingShown(false);
    emit imageLoaded(static_cast<qint64>(m_image.check.sendEnd));
    restartWatchdog();
    pump();
}

DownloadExchange::Stop DownloadExchange::stopReason() const
{
    if (m_stop == Stop::Failure)
        return Stop::Failure;
    if (m_stop == Stop::LinkLost || m_link.socket()->state() != QAbstractSocket::ConnectedState)
        return Stop::LinkLost;
    // A cancel press, a closed window, a stop asked of the run gate, or the loader announcing
    // itself again (the board restarted).
    if (m_request != Request::Sending || m_link.runGate().stopRequested())
        return Stop::Cancel;
    return Stop::No;
}

void DownloadExchange::queuePump()
{
    // Two queued steps do no harm: each writes only what the send-ahead limit allows.
    QMetaObject::invokeMethod(this, &DownloadExchange::pump, Qt::QueuedConnection);
}

void DownloadExchange::pump()
{
    if (!sending())
        return;
    switch (stopReason()) {
    case Stop::No:
        break;
    case Stop::Failure:
        if (m_failureReason.isEmpty())
            m_failureReason =
                QStringLiteral("the board reported an error (%1)").arg(acknowledgedText());
        queueFinish(Outcome::Failure, true);
        return;
    case Stop::LinkLost:
        m_failureReason = QStringLiteral("the connection dropped after %1").arg(acknowledgedText());
        queueFinish(Outcome::Failure, true);
        return;
    case Stop::Cancel:
        queueFinish(Outcome::Cancel, true);
        return;
    }
    if (m_step == Step::Sent) {
        checkDrained();
        return;
    }

    QTcpSocket *socket = m_link.socket();
    const bool logged = isSignalConnected(QMetaMethod::fromSignal(&DownloadExchange::recordSent));
    const std::string_view image = std::string_view(m_image.text).substr(0, m_image.check.sendEnd);
    const int before = m_linesSent;
    bool addressChanged = false;
    // Records go out only while those not yet acknowledged stay within kSendAheadBytes: after
    // an error, a cancel or a close, no more than that reaches the board, wherever it waits
    // (this socket's buffer, the kernel's, the board's).
    while (unacknowledgedBytes() < kSendAheadBytes) {
        const std::optional<firmware::HexLine> line = firmware::nextHexLine(image, m_position);
        if (!line) {
            m_step = Step::Sent;
            break;
        }
        // A blank line goes out as the framing alone; the loader takes it as no record.
        const bool blank = line->text.find_first_not_of(" \t") == std::string_view::npos;
        m_frame.assign(m_frameHead);
        if (!blank)
            m_frame.append(line->text);
        m_frame.append(m_frameTail);
        socket->write(m_frame.data(), static_cast<qint64>(m_frame.size()));
        // A blank line is answered by nothing; counted, a long run of them would hold the
        // sending for an acknowledgement that never comes.
        if (!blank)
            m_bytesSent += static_cast<qint64>(m_frame.size());
        m_position = line->next;
        m_progressPosition = line->next;
        ++m_linesSent;
        if (!blank) {
            ++m_recordsSent;
            m_recordEnds.push_back(m_bytesSent);
            addressChanged = m_address.take(line->text) || addressChanged;
        }
        if (logged)
            emit recordSent(boardText(line->text));
        if (m_position >= image.size()) {
            m_step = Step::Sent;
            break;
        }
    }
    // Once per batch: the panel shows where the sending is, not every record that passed.
    if (addressChanged)
        emit recordAddressChanged(QString::fromStdString(m_address.text()));
    if (m_linesSent != before)
        emit progress(static_cast<qint64>(m_progressPosition), m_linesSent);
    if (m_step == Step::Sent)
        checkDrained();
}

qint64 DownloadExchange::unacknowledgedBytes() const
{
    const size_t acknowledged = std::min(static_cast<size_t>(m_acknowledged), m_recordEnds.size());
    return m_bytesSent - (acknowledged == 0 ? 0 : m_recordEnds[acknowledged - 1]);
}

void DownloadExchange::checkDrained()
{
    // Completed means the board took every record, the end-of-file record last: the loader
    // answers each in order, with "." or an error, and stops at the first error.
    if (m_step == Step::Sent && stopReason() == Stop::No &&
        m_recordsSent == m_image.check.records && m_acknowledged >= m_recordsSent)
        queueFinish(Outcome::Completed, true);
}

void DownloadExchange::queueFinish(Outcome outcome, bool resetBoard)
{
    if (decided() || m_step == Step::Detached)
        return;
    m_outcome = outcome;
    m_step = resetBoard ? Step::Decided : Step::DecidedBeforeImage;
    m_watchdog.stop();
    // Finishing runs as a queued step, never inside a socket's notification: the window's box
    // runs an event loop, and the socket would not notify again until it returns.
    QMetaObject::invokeMethod(this, &DownloadExchange::finish, Qt::QueuedConnection);
}

void DownloadExchange::onWatchdog()
{
    if (!m_run || decided())
        return;
    // A board that has stopped answering: after records went out it still gets "Reset".
    const int seconds = (m_replyTimeoutMs + 999) / 1000;
    m_failureReason = sending()
                          ? QStringLiteral("no answer from the board within %1 s (%2)")
                                .arg(seconds)
                                .arg(acknowledgedText())
                          : QStringLiteral("no answer from the board within %1 s").arg(seconds);
    queueFinish(Outcome::Failure, sending());
}

void DownloadExchange::finish()
{
    if (m_step != Step::Decided && m_step != Step::DecidedBeforeImage)
        return;
    const bool resetBoard = m_step == Step::Decided;
    m_step = Step::Reporting;
    const Outcome outcome = m_outcome;
    emit outcomeDecided(outcome, outcome == Outcome::Failure ? m_failureReason : QString());
    // The box may have run long enough for the link to go.
    if (m_step == Step::Detached)
        return;

    showRequest(Request::Idle);
    if (resetBoard && m_link.TcpConnected()) {
        m_link.TcpSend(QString::fromLatin1(firmware::kResetCommand.data(),
                                           static_cast<qsizetype>(firmware::kResetCommand.size())));
        // Closing now, with the board's answers to the last records still coming in, would
        // reset the connection, and the board would lose what it has not read yet: the last
        // records and the "Reset" itself. The board closes the connection when it restarts.
        m_step = Step::Resetting;
        m_linger.start(kResetLingerMs);
        return;
    }
    closeAfterReset();
}

void DownloadExchange::closeAfterReset()
{
    if (m_step != Step::Reporting && m_step != Step::Resetting)
        return;
    m_linger.stop();
    const Outcome outcome = m_outcome;
    // Before the close: its notification must not end the download a second time.
    m_step = Step::None;
    // The disconnection no longer reconnects: the button is up.
    m_link.SetTcpConnection(false);
    release();
    emit finished(outcome);
}

} // namespace qmx
