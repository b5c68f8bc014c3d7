// A long learning session: the window connected to qmx5-sim, learning on with "Cursor Auto", and
// the simulator pressing the next button every 20 ms. The first 249 learns fill rows 1..249; from
// then on row 250 is learned again and again. Reported, for the first and the last stretch of
// learns (500 each unless the session is shorter):
// - the process's resident memory and the bytes the allocator has handed out, before the first
//   learn, after the first stretch and at the end;
// - the processor time of the process per learn (everything the window does for a learn: the
//   lines, the picture, the grid, the log, the repaints), and the time from a capture's first
//   line to its filled row.
//
//   bench_long_session [--learns=N] [--press-every=MS] [benchmark flags]

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "learn_table_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_learns = 10000;
int g_pressEveryMs = 20;

/// Resident set size of this process, bytes (VmRSS).
double residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

/// Bytes handed out by the allocator and not yet freed.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Sample
{
    int learns = 0;
    double resident = 0;
    double heap = 0;
    double cpu = 0;
    Clock::time_point wall;
};

Sample sampleAt(int learns)
{
    // Freed memory goes back first, so the figures show what is held rather than what the
    // allocator happens to keep.
    malloc_trim(0);
    return Sample{learns, residentBytes(), heapBytes(), processorSeconds(), Clock::now()};
}

/// qmx5-sim on a free loopback port; its printed lines are read and dropped as they come, so
/// neither side holds them.
class Simulator
{
public:
    explicit Simulator(int pressEveryMs)
    {
        m_process.setProgram(QStringLiteral(QMX_SIM_EXE));
        m_process.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--press-every"), QString::number(pressEveryMs)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const QRegularExpression listening(QStringLiteral("^listening 127\\.0\\.0\\.1:(\\d+)$"));
        QByteArray buffer;
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            buffer += m_process.readAllStandardOutput();
            for (const QByteArray &line : buffer.split('\n')) {
                const auto match = listening.match(QString::fromUtf8(line));
                if (match.hasMatch())
                    m_port = static_cast<quint16>(match.captured(1).toUInt());
            }
        }
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_process.readAllStandardOutput(); });
    }
    ~Simulator()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

struct Stretch
{
    double cpuPerLearnMs = 0;
    double medianCaptureMs = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

void BM_LongSession(benchmark::State &state)
{
    const int learns = g_learns;
    const int stretch = std::min(500, std::max(1, learns / 4));

    qmx::ui::setMessageAnswerer([](const qmx::ui::MessageRequest &) { return QMessageBox::Ok; });
    QTemporaryDir dir;
    Simulator sim(g_pressEveryMs);
    if (sim.port() == 0) {
        state.SkipWithError("qmx5-sim did not start");
        return;
    }

    auto window = std::make_unique<qmx::TfrmMain>(dir.filePath(QStringLiteral("session.ini")));
    window->setChimeHook([] {});
    window->findChild<QCheckBox *>(QStringLiteral("ckLearningMsg"))->setChecked(false);
    window->findChild<QCheckBox *>(QStringLiteral("ckCursor"))->setChecked(true);
    window->resize(1000, 700);
    window->show();
    window->settings().tcp.Host = "127.0.0.1";
    window->settings().tcp.Port = sim.port();
    window->link()->SetTcpConnection(true);
    {
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QObject::connect(window->link(), &qmx::BoardLink::connectionChanged, &loop,
                         [&](bool up) { up ? loop.quit() : void(); });
        if (!window->link()->TcpConnected())
            loop.exec();
    }
    if (!window->link()->TcpConnected()) {
        state.SkipWithError("no connection to qmx5-sim");
        return;
    }

    // Learns are counted when the window has taken the "Ave." line; the span of a learn runs
    // from its capture's first line, both as the window sees them. A sample closes each stretch.
    int taken = 0;
    bool captureOpen = false;
    Clock::time_point captureStart;
    std::vector<double> spans;
    std::vector<Sample> samples;
    std::vector<double> medianSpans;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(10000);
    QObject::connect(&stall, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(window->link(), &qmx::BoardLink::waveReport, &loop, [&](const QString &) {
        if (!captureOpen) {
            captureOpen = true;
            captureStart = Clock::now();
        }
    });
    QObject::connect(window->link(), &qmx::BoardLink::learnReport, &loop, [&](const QString &) {
        ++taken;
        stall.start();
        if (captureOpen)
            spans.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - captureStart).count());
        captureOpen = false;
        // The first learn also makes what the window makes only when it is first needed.
        if (taken == 1 || taken % stretch == 0 || taken == learns) {
            samples.push_back(sampleAt(taken));
            medianSpans.push_back(median(spans));
            spans.clear();
        }
        if (taken == learns)
            loop.quit();
    });

    for (auto _ : state) {
        samples.push_back(sampleAt(0));
        medianSpans.push_back(0);
        window->pnlAnalyzeClick();
        stall.start();
        loop.exec();
    }
    window->link()->SendCommand(QStringLiteral("T"));

    if (taken < learns) {
        state.SkipWithError(
            ("the session stopped after " + std::to_string(taken) + " learns").c_str());
        return;
    }
    const auto perLearnMs = [&](size_t i) {
        return (samples[i].cpu - samples[i - 1].cpu) * 1000.0 /
               (samples[i].learns - samples[i - 1].learns);
    };
    const double mib = 1024.0 * 1024.0;
    const Sample &start = samples.front();
    const Sample &firstLearn = samples.at(1);
    const Sample &afterFirst = samples.at(2);
    const Sample &end = samples.back();
    state.counters["learns"] = learns;
    state.counters["rss_start_MiB"] = start.resident / mib;
    state.counters["rss_end_MiB"] = end.resident / mib;
    state.counters["rss_growth_MiB"] = (end.resident - start.resident) / mib;
    state.counters["heap_growth_MiB"] = (end.heap - start.heap) / mib;
    state.counters["cpu_first_ms"] = perLearnMs(2);
    state.counters["cpu_last_ms"] = perLearnMs(samples.size() - 1);

    std::printf("\nLong session: %d learns, a press every %d ms, rows 1..249 once, then row 250\n",
                learns, g_pressEveryMs);
    std::printf("%8s %13s %9s %13s %11s\n", "learns", "resident MiB", "heap MiB", "CPU ms/learn",
                "capture ms");
    for (size_t i = 0; i < samples.size(); ++i) {
        std::printf("%8d %13.2f %9.2f", samples[i].learns, samples[i].resident / mib,
                    samples[i].heap / mib);
        if (i > 0)
            std::printf(" %13.3f %11.3f", perLearnMs(i), medianSpans[i]);
        std::printf("\n");
    }
    const int steady = end.learns - afterFirst.learns;
    std::printf("growth over all %d learns: resident %+.2f MiB, heap %+.2f MiB\n", learns,
                (end.resident - start.resident) / mib, (end.heap - start.heap) / mib);
    std::printf("growth from the first learn on: resident %+.2f MiB, heap %+.2f MiB\n",
                (end.resident - firstLearn.resident) / mib, (end.heap - firstLearn.heap) / mib);
    if (steady > 0)
        std::printf("growth per learn after the first %d: resident %+.0f B, heap %+.0f B\n",
                    stretch, (end.resident - afterFirst.resident) / steady,
                    (end.heap - afterFirst.heap) / steady);
    std::printf("CPU ms per learn, first and last %d learns: %.3f, %.3f\n", stretch, perLearnMs(2),
                perLearnMs(samples.size() - 1));
    const auto *log = window->findChild<QPlainTextEdit *>(QStringLiteral("memoRecv"));
    std::printf("log lines at the end: %d\n", log ? log->document()->blockCount() : -1);
    std::printf("wall time %.1f s\n\n",
                std::chrono::duration<double>(end.wall - start.wall).count());
    std::fflush(stdout);
    qmx::ui::setMessageAnswerer({});
}
BENCHMARK(BM_LongSession)->Iterations(1)->Unit(benchmark::kSecond);

/// Takes "--name=N" out of the arguments into `value`.
void takeOption(int &argc, char **argv, const char *name, int &value)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) != 0 || argv[i][length] != '=')
            continue;
        value = std::max(1, std::atoi(argv[i] + length + 1));
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    takeOption(argc, argv, "--learns", g_learns);
    takeOption(argc, argv, "--press-every", g_pressEveryMs);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
