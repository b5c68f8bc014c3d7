#include "board_link.h"
#include "board_options.h"
#include "cli_io.h"
#include "commands.h"
#include "download_exchange.h"
#include "signal_pipe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace qmx::cli {

namespace {

constexpr int kDefaultTimeoutS = 30;
constexpr int kMaxTimeoutS = 3600;
// The progress line is redrawn at most this often, ms.
constexpr qint64 kProgressEveryMs = 100;
constexpr int kBarWidth = 30;

// Ctrl-C (and SIGTERM) reach the event loop as bytes on the process's signal pipe: the handler
// itself may do nothing else. `handler` gets the signal's number.
void catchInterrupts(QObject *context, std::function<void(int)> handler)
{
    const int readEnd = catchSignalsOnPipe({SIGINT, SIGTERM});
    if (readEnd < 0)
        return;
    auto *notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [readEnd, handler] {
        if (const int signalNumber = takeCaughtSignal(readEnd))
            handler(signalNumber);
    });
}

// "[#####.....]  42%  440320/1048576 bytes  2310 records/s" on standard error, redrawn in place.
class ProgressLine
{
public:
    explicit ProgressLine(bool shown) : m_shown(shown) {}

    void start(qint64 total)
    {
        m_total = total;
        m_clock.start();
        m_drawn.invalidate();
    }
    void update(qint64 position, int records)
    {
        m_position = position;
        m_records = records;
        if (!m_drawn.isValid() || m_drawn.elapsed() >= kProgressEveryMs)
            draw();
    }
    // Ends the line, so that a line of the board's can stand on its own.
    void breakLine()
    {
        if (m_open)
            std::fputc('\n', stderr);
        m_open = false;
    }
    // The last state, then the line end.
    void finish()
    {
        if (m_clock.isValid())
            draw();
        breakLine();
        m_clock.invalidate();
    }

private:
    void draw()
    {
        if (!m_shown || !m_clock.isValid())
            return;
        m_drawn.start();
        const double share =
            m_total > 0 ? static_cast<double>(m_position) / static_cast<double>(m_total) : 1.0;
        const int filled = static_cast<int>(share * kBarWidth);
        const double seconds = static_cast<double>(m_clock.elapsed()) / 1000.0;
        const long rate = seconds > 0 ? static_cast<long>(m_records / seconds) : 0;
        std::fprintf(stderr, "\r[%s%s] %3d%%  %lld/%lld bytes  %ld records/s",
                     QByteArray(filled, '#').constData(),
                     QByteArray(kBarWidth - filled, '.').constData(), static_cast<int>(share * 100),
                     static_cast<long long>(m_position), static_cast<long long>(m_total), rate);
        std::fflush(stderr);
        m_open = true;
    }

    bool m_shown = false;
    bool m_open = false;
    qint64 m_total = 0;
    qint64 m_position = 0;
    int m_records = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_drawn;
};

} // namespace

int runFirmware(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 firmware [options] IMAGE"),
        QStringLiteral(
            "Updates the board's firmware over TCP as the tool's firmware window does: "
            "\"EtherDownload:HOST/PORT\", the restart into the loader, the erase of the sectors "
            "the image needs, the Intel HEX records back to back, and \"Reset\" at the end. "
            "Prints the start command and the board's lines (not its \".\" acknowledgements); "
            "on a terminal, a progress line on standard error. The image is read and checked "
            "whole before anything is sent: a line that is not a well-formed record, a missing "
            "end-of-file record, text after it, or data outside the application flash refuses "
            "it, and nothing goes to the board. The last line is the outcome: \"Completed\" "
            "(the board acknowledged every record, the end-of-file record last), \"Failure\" "
            "(its reason on standard error) or \"Cancel\". "
            "Ctrl-C cancels as the window's Download button does, with the final \"Reset\" once "
            "records are on their way.\n"
            "Exit status: 0 Completed, 1 Failure (the board reported an error, stopped "
            "answering, the connection dropped while records went out, or the image cannot be "
            "read or was refused), 2 bad arguments, 3 no connection could be made (to the board, "
            "or to its "
            "loader after the restart), 130 after Ctrl-C."));
    cmd.addPositional(QStringLiteral("IMAGE"), QStringLiteral("The Intel HEX firmware image."));
    BoardOptions board;
    // The loader is reached over Ethernet only.
    board.serial.setFlags(QCommandLineOption::HiddenFromHelp);
    board.baud.setFlags(QCommandLineOption::HiddenFromHelp);
    board.addTo(cmd);
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"),
        QStringLiteral("Longest wait for the board's next reply or a connection, s (default "
                       "30): a board that stays silent longer ends the update as Failure."),
        QStringLiteral("S"));
    cmd.addOption(timeoutOption);
    if (const auto status = cmd.parse(args))
        return *status;

    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("firmware needs exactly one IMAGE file"));
    if (board.useSerial(cmd))
        return cmd.usageError(QStringLiteral("--serial: the firmware update runs over TCP only"));
    int timeoutS = 0;
    if (!cmd.intOption(timeoutOption, 1, kMaxTimeoutS, kDefaultTimeoutS, timeoutS))
        return kExitUsage;
    Settings settings;
    if (const auto status = board.settings(cmd, settings))
        return *status;
    settings.HexFilePath = localPath(files.first());

    BoardLink link(settings);
    DownloadExchange exchange(link);
    exchange.setReplyTimeout(timeoutS * 1000);
    exchange.setWindowShown(true);
    ProgressLine progress(::isatty(STDERR_FILENO) != 0);

    QString scanText;
    QString failureReason;
    QString connectError;
    int interrupt = 0;
    std::optional<DownloadExchange::Outcome> outcome;
    QEventLoop loop;

    QObject::connect(&link, &BoardLink::messageRequested, &link,
                     [](const QString &text, const QString &caption) {
                         printError(caption + QStringLiteral(": ") + text);
                     });
    QObject::connect(&exchange, &DownloadExchange::imageScanned, &exchange,
                     [&scanText](const QString &text) { scanText = text; });
    QObject::connect(&exchange, &DownloadExchange::startCommandSent, &exchange,
                     [](const QString &command) { printLine(command); });
    QObject::connect(&exchange, &DownloadExchange::replyLine, &exchange,
                     [&progress](const QString &line) {
                         progress.breakLine();
                         printLine(line);
                     });
    QObject::connect(&exchange, &DownloadExchange::imageLoaded, &exchange,
                     [&progress](qint64 bytes) { progress.start(bytes); });
    QObject::connect(&exchange, &DownloadExchange::progress, &exchange,
                     [&progress](qint64 position, int lines) { progress.update(position, lines); });
    // The records are over; the board's answer to the final "Reset" comes on a line of its own.
    QObject::connect(&exchange, &DownloadExchange::outcomeDecided, &exchange,
                     [&progress, &failureReason](DownloadExchange::Outcome, const QString &reason) {
                         progress.finish();
                         failureReason = reason;
                     });
    bool attemptPending = false;
    QObject::connect(&exchange, &DownloadExchange::finished, &exchange,
                     [&](DownloadExchange::Outcome result) {
                         outcome = result;
                         // The time-out may have ended a connection attempt that never got an
                         // answer.
                         attemptPending = linkAttemptPending(*link.socket());
                         loop.quit();
                     });
    // A connection that cannot be made is no failure of the board; the window would wait for
    // the user here, the command says so and ends.
    QObject::connect(link.socket(), &QTcpSocket::errorOccurred, &exchange, [&] {
        if (linkClosedByBoard(*link.socket()) ||
            exchange.phase() == DownloadExchange::DownloadPhase::Sending || outcome ||
            !connectError.isEmpty())
            return;
        connectError = link.socket()->errorString();
        loop.quit();
    });
    catchInterrupts(&exchange, [&](int signo) {
        if (interrupt != 0) {
            // A second one does not wait for the board any longer.
            loop.quit();
            return;
        }
        interrupt = signo;
        // Under way, the outcome follows (after "Reset" for records on their way).
        if (!exchange.cancel())
            loop.quit();
    });

    exchange.press();
    if (!exchange.armed()) {
        // The image could not be read or was refused: nothing was sent.
        printError(failureReason.isEmpty() ? scanText : failureReason);
        printLine(DownloadExchange::outcomeText(DownloadExchange::Outcome::Failure));
        return kExitFailed;
    }
    loop.exec();
    progress.finish();

    using Outcome = DownloadExchange::Outcome;
    if (!outcome) {
        // Ended here without an outcome from the exchange: a signal before records went out,
        // or a connection that could not be made.
        exchange.abandon();
        link.closeConnection();
        if (interrupt != 0) {
            printLine(DownloadExchange::outcomeText(Outcome::Cancel));
            return 128 + interrupt;
        }
        printError(
            QStringLiteral("cannot connect to %1: %2").arg(boardAddress(settings), connectError));
        printLine(DownloadExchange::outcomeText(Outcome::Failure));
        return kExitConnection;
    }
    if (*outcome == Outcome::Failure && attemptPending) {
        link.closeConnection();
        printError(QStringLiteral("cannot connect to %1: no connection within %2 s")
                       .arg(boardAddress(settings))
                       .arg(timeoutS));
        printLine(DownloadExchange::outcomeText(Outcome::Failure));
        return kExitConnection;
    }
    if (*outcome == Outcome::Failure)
        printError(failureReason.isEmpty() ? QStringLiteral("the update failed") : failureReason);
    printLine(DownloadExchange::outcomeText(*outcome));
    if (interrupt != 0)
        return 128 + interrupt;
    return *outcome == DownloadExchange::Outcome::Completed ? kExitOk : kExitFailed;
}

} // namespace qmx::cli
