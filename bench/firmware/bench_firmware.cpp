// Sending a firmware image of more than 1 MiB of records to qmx5-sim, timed from the first record
// to the board's acknowledgement of the last:
// - Minimal: minimal_sender, a C program that hands the whole image to its socket as fast as
//   the kernel takes it and counts the "." acknowledgements; the baseline.
// - Companion: `qmx5 firmware` as a process. Its records begin one second (the loader's pause)
//   after it prints "Please send [.hex] file"; it prints "Completed" once every record is
//   acknowledged and the board has restarted.
// - Window: the firmware window with its log unfolded, in this process, from its sending phase
//   to its outcome (the log's last lines appended).
// Every run has a simulator of its own, erasing at once and logging to a file. The ratios of the
// medians to the minimal sender's are printed at the end.
//
// Besides, how many records still reach the board after it reported a checksum error (qmx5-sim
// --damaged-record) and after a cancel, for each sender: counted in the simulator's log, beyond
// the damaged record, or beyond the records acknowledged when the cancel came.

#include "Q_download.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "download_exchange.h"
#include "hex_record_text.h"
#include "settings.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 24000; // 16 data bytes each: 45 bytes a line, 1.08 MB of records
constexpr int kWaitMs = 60000;
constexpr int kPauseMs = qmx::DownloadExchange::kAutoStartMs;
constexpr int kLastSector = 7; // the image reaches 0x08065DFF
// The in-flight runs: the record the loader finds damaged, and the acknowledgements after which
// the sending is cancelled.
constexpr int kDamagedRecord = 2000;
constexpr int kCancelAfter = 2000;

std::map<std::string, std::vector<double>> g_seconds;
// Records that reached the board after the error or the cancel, by "sender/what".
std::map<std::string, double> g_inFlight;

// The image from the loader's application start, CR LF line ends; `lines` counts its records.
QByteArray makeImage(int *lines)
{
    const qmx::testing::HexImage image = qmx::testing::hexImage(kRecords);
    *lines = static_cast<int>(image.lines.size());
    return image.text();
}

// Runs the event loop until `done()` holds, checking whenever `check` is called; false after
// `ms`.
class Wait
{
public:
    explicit Wait(std::function<bool()> done) : m_done(std::move(done)) {}
    void check()
    {
        if (m_done())
            m_loop.quit();
    }
    bool run(int ms)
    {
        if (m_done())
            return true;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timer.start(ms);
        m_loop.exec();
        return m_done();
    }

private:
    std::function<bool()> m_done;
    QEventLoop m_loop;
};

// qmx5-sim on a free port, its output in a file, so that no reader's pace holds it back.
class Sim
{
public:
    explicit Sim(const QTemporaryDir &dir, const QStringList &more = {})
        : m_log(dir.filePath(QStringLiteral("sim.log")))
    {
        QFile::remove(m_log);
        m_process.setStandardOutputFile(m_log);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(QMX_SIM_EXE),
                        QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                    QStringLiteral("--erase-ms"), QStringLiteral("0"),
                                    QStringLiteral("--firmware-out"),
                                    dir.filePath(QStringLiteral("firmware.bin"))} +
                            more);
        // Start-up only: a short timer looks for the port in the log.
        QTimer poll;
        Wait listening([this] { return readPort(); });
        QObject::connect(&poll, &QTimer::timeout, &poll, [&listening] { listening.check(); });
        poll.start(10);
        listening.run(10000);
    }
    ~Sim()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }

    // Records the loader received since it last asked for the image, once the final "Reset"
    // has arrived (after `ms` at the latest); -1 when it did not.
    int recordsReceived(int ms = kWaitMs)
    {
        int records = -1;
        QTimer poll;
        Wait reset([this, &records] {
            QFile file(m_log);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QList<QByteArray> lines = file.readAll().split('\n');
            qsizetype ready = -1;
            for (qsizetype i = lines.size() - 1; i >= 0 && ready < 0; --i)
                if (lines[i].startsWith("rx: ") && lines[i].contains("Download Ready ?"))
                    ready = i;
            if (ready < 0)
                return false;
            int count = 0;
            for (qsizetype i = ready + 1; i < lines.size(); ++i) {
                QByteArray frame = lines[i];
                if (!frame.startsWith("rx: "))
                    continue;
                frame.remove(0, 4);
                if (frame.startsWith("<02>"))
                    frame.remove(0, 4);
                if (frame.startsWith(':'))
                    ++count;
                else if (frame.startsWith("Reset")) {
                    records = count;
                    return true;
                }
            }
            return false;
        });
        QObject::connect(&poll, &QTimer::timeout, &poll, [&reset] { reset.check(); });
        poll.start(20);
        reset.run(ms);
        return records;
    }

private:
    bool readPort()
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const auto match = QRegularExpression(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"))
                               .match(QString::fromUtf8(file.readAll()));
        if (match.hasMatch())
            m_port = static_cast<quint16>(match.captured(1).toUInt());
        return m_port != 0;
    }

    QString m_log;
    QProcess m_process;
    quint16 m_port = 0;
};

// `qmx5 firmware PATH` against the simulated board.
void startFirmwareCommand(QProcess &qmx5, const QString &image, const Sim &sim)
{
    qmx5.start(QStringLiteral(QMX5_EXE), {QStringLiteral("firmware"), image,
                                          QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("--port"), QString::number(sim.port())});
}

// What minimal_sender printed: "seconds", "records", "sent", "acknowledged", "stopped".
std::map<QByteArray, double> runMinimalSender(quint16 port, const QString &image,
                                              const QStringList &more = {})
{
    QProcess sender;
    sender.setStandardErrorFile(QProcess::nullDevice());
    sender.start(QStringLiteral(QMX_MINIMAL_SENDER),
                 QStringList{QString::number(port), QString::number(kLastSector), image} + more);
    std::map<QByteArray, double> values;
    Wait done([&sender] { return sender.state() == QProcess::NotRunning; });
    QObject::connect(&sender, &QProcess::finished, &sender, [&done] { done.check(); });
    done.run(kWaitMs);
    for (const QByteArray &line : sender.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values[parts[0]] = parts[1].toDouble();
    }
    return values;
}

// Settings that reach `sim` over TCP and name the image at `image`.
qmx::Settings downloadSettings(const Sim &sim, const QString &image)
{
    qmx::Settings settings;
    settings.tcp.Host = "127.0.0.1";
    settings.tcp.Port = sim.port();
    settings.HexFilePath = image.toStdString();
    return settings;
}

// Keeps how the exchange's run ended and lets `finished` look again.
void keepOutcome(qmx::DownloadExchange *exchange, QObject *context,
                 std::optional<qmx::DownloadExchange::Outcome> &outcome, Wait &finished)
{
    QObject::connect(exchange, &qmx::DownloadExchange::finished, context,
                     [&outcome, &finished](qmx::DownloadExchange::Outcome o) {
                         outcome = o;
                         finished.check();
                     });
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    QByteArray image;
    int records = 0;

    Fixture()
    {
        image = makeImage(&records);
        path = dir.filePath(QStringLiteral("image.Hex"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(image);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void record(benchmark::State &state, const char *name, double seconds)
{
    state.SetIterationTime(seconds);
    g_seconds[name].push_back(seconds);
}

void BM_MinimalSender(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        Sim sim(f.dir);
        std::map<QByteArray, double> out = runMinimalSender(sim.port(), f.path);
        if (out["acknowledged"] != f.records || out["records"] != f.records) {
            state.SkipWithError("the minimal sender did not finish");
            break;
        }
        record(state, "minimal", out["seconds"]);
    }
    state.counters["bytes"] = static_cast<double>(f.image.size());
    state.counters["records"] = f.records;
}

void BM_Companion(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        Sim sim(f.dir);
        QProcess qmx5;
        QByteArray out;
        Clock::time_point ready{};
        Clock::time_point completed{};
        Wait done([&] { return qmx5.state() == QProcess::NotRunning; });
        QObject::connect(&qmx5, &QProcess::readyReadStandardOutput, &qmx5, [&] {
            out += qmx5.readAllStandardOutput();
            if (ready == Clock::time_point{} && out.contains("Please send [.hex] file\n"))
                ready = Clock::now();
            if (completed == Clock::time_point{} && out.contains("\nCompleted\n"))
                completed = Clock::now();
        });
        QObject::connect(&qmx5, &QProcess::finished, &qmx5, [&done] { done.check(); });
        qmx5.setStandardErrorFile(QProcess::nullDevice());
        startFirmwareCommand(qmx5, f.path, sim);
        done.run(kWaitMs);
        if (ready == Clock::time_point{} || completed == Clock::time_point{} ||
            qmx5.exitCode() != 0) {
            state.SkipWithError("qmx5 firmware did not complete");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(completed - ready).count() - kPauseMs / 1000.0;
        record(state, "companion", seconds);
    }
}

void BM_Window(benchmark::State &state)
{
    Fixture &f = fixture();
    qmx::ui::setMessageAnswerer([](const qmx::ui::MessageRequest &) { return QMessageBox::Ok; });
    for (auto _ : state) {
        Sim sim(f.dir);
        qmx::Settings settings = downloadSettings(sim, f.path);
        qmx::BoardLink link(settings);
        qmx::TfrmDownload window(link);
        window.show();
        window.sBarDblClick();
        qmx::DownloadExchange *exchange = window.exchange();
        Clock::time_point start{};
        Clock::time_point end{};
        std::optional<qmx::DownloadExchange::Outcome> outcome;
        Wait finished([&] { return outcome.has_value(); });
        QObject::connect(exchange, &qmx::DownloadExchange::sendingStarted, &window,
                         [&] { start = Clock::now(); });
        // After the window's own handler: the log's last lines are in.
        QObject::connect(exchange, &qmx::DownloadExchange::outcomeDecided, &window,
                         [&] { end = Clock::now(); });
        keepOutcome(exchange, &window, outcome, finished);
        window.findChild<QPushButton *>(QStringLiteral("btnDownload"))->click();
        finished.run(kWaitMs);
        if (outcome != qmx::DownloadExchange::Outcome::Completed) {
            state.SkipWithError("the window did not complete");
            break;
        }
        record(state, "window", std::chrono::duration<double>(end - start).count());
    }
    qmx::ui::setMessageAnswerer({});
}

void recordInFlight(benchmark::State &state, const std::string &name, double records)
{
    state.SetIterationTime(1);
    state.counters["records_after"] = records;
    g_inFlight[name] = records;
}

QStringList damaged()
{
    return {QStringLiteral("--damaged-record"), QString::number(kDamagedRecord)};
}

// range(0): 0 after a checksum error, 1 after a cancel.
void BM_InFlightMinimal(benchmark::State &state)
{
    Fixture &f = fixture();
    const bool cancel = state.range(0) == 1;
    for (auto _ : state) {
        Sim sim(f.dir, cancel ? QStringList() : damaged());
        std::map<QByteArray, double> out = runMinimalSender(
            sim.port(), f.path,
            cancel ? QStringList{QStringLiteral("--cancel-after"), QString::number(kCancelAfter)}
                   : QStringList());
        const int received = sim.recordsReceived();
        if (received < 0 || out["stopped"] < 0) {
            state.SkipWithError("the minimal sender did not stop");
            break;
        }
        recordInFlight(state, cancel ? "minimal/cancel" : "minimal/error",
                       received - (cancel ? out["stopped"] : kDamagedRecord));
    }
}

void BM_InFlightCompanion(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        Sim sim(f.dir, damaged());
        QProcess qmx5;
        Wait done([&] { return qmx5.state() == QProcess::NotRunning; });
        QObject::connect(&qmx5, &QProcess::finished, &qmx5, [&done] { done.check(); });
        qmx5.setStandardOutputFile(QProcess::nullDevice());
        qmx5.setStandardErrorFile(QProcess::nullDevice());
        startFirmwareCommand(qmx5, f.path, sim);
        done.run(kWaitMs);
        const int received = sim.recordsReceived();
        if (qmx5.exitCode() != 1 || received < 0) {
            state.SkipWithError("qmx5 firmware did not fail as it should");
            break;
        }
        recordInFlight(state, "companion/error", received - kDamagedRecord);
    }
}

void BM_InFlightWindow(benchmark::State &state)
{
    Fixture &f = fixture();
    const bool cancel = state.range(0) == 1;
    qmx::ui::setMessageAnswerer([](const qmx::ui::MessageRequest &) { return QMessageBox::Ok; });
    for (auto _ : state) {
        Sim sim(f.dir, cancel ? QStringList() : damaged());
        qmx::Settings settings = downloadSettings(sim, f.path);
        qmx::BoardLink link(settings);
        qmx::TfrmDownload window(link);
        window.show();
        window.sBarDblClick();
        qmx::DownloadExchange *exchange = window.exchange();
        auto *button = window.findChild<QPushButton *>(QStringLiteral("btnDownload"));
        std::optional<qmx::DownloadExchange::Outcome> outcome;
        int acknowledgedAtCancel = -1;
        Wait finished([&] { return outcome.has_value(); });
        if (cancel)
            QObject::connect(exchange, &qmx::DownloadExchange::progress, &window, [&] {
                if (acknowledgedAtCancel < 0 && exchange->recordsAcknowledged() >= kCancelAfter) {
                    acknowledgedAtCancel = exchange->recordsAcknowledged();
                    button->click();
                }
            });
        keepOutcome(exchange, &window, outcome, finished);
        button->click();
        finished.run(kWaitMs);
        const int received = sim.recordsReceived();
        const auto expected = cancel ? qmx::DownloadExchange::Outcome::Cancel
                                     : qmx::DownloadExchange::Outcome::Failure;
        if (outcome != expected || received < 0) {
            state.SkipWithError("the window did not stop as it should");
            break;
        }
        recordInFlight(state, cancel ? "window/cancel" : "window/error",
                       received - (cancel ? acknowledgedAtCancel : kDamagedRecord));
    }
    qmx::ui::setMessageAnswerer({});
}

BENCHMARK(BM_InFlightMinimal)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();
BENCHMARK(BM_InFlightCompanion)->Iterations(1)->UseManualTime();
BENCHMARK(BM_InFlightWindow)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();

// One run per iteration, seven of each, the three kinds interleaved at random: the machine's
// load drifts, and each kind should meet the same drift.
constexpr int kRuns = 7;
BENCHMARK(BM_MinimalSender)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->DisplayAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Companion)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->DisplayAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->DisplayAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says this at every fold and unfold of the window.
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.contains(QLatin1String("propagateSizeHints")))
                standard(type, context, text);
        });
    QApplication app(argc, argv);
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double baseline = median(g_seconds["minimal"]);
    if (baseline > 0) {
        std::printf("\nmedian seconds: minimal %.3f", baseline);
        for (const char *name : {"companion", "window"})
            if (!g_seconds[name].empty())
                std::printf(", %s %.3f", name, median(g_seconds[name]));
        std::printf("\n");
        for (const char *name : {"companion", "window"})
            if (!g_seconds[name].empty())
                std::printf("ratio %s / minimal: %.2f\n", name, median(g_seconds[name]) / baseline);
    }
    if (!g_inFlight.empty()) {
        std::printf("\nrecords reaching the board after a checksum error (record %d) / after a "
                    "cancel (at %d acknowledged):\n",
                    kDamagedRecord, kCancelAfter);
        for (const auto &[name, records] : g_inFlight)
            std::printf("  %s: %.0f\n", name.c_str(), records);
    }
    return 0;
}
