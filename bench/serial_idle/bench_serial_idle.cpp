// Processor time the tool spends while nothing arrives: the main window (offscreen) with both
// channels open to qmx5-sim, TCP and its pseudo-terminal, for 10 s of wall time. The figure is
// this process's own CPU time (user and system, every thread) over that span, in percent of
// one core; the simulator is a process of its own and not counted.
//
// For comparison, the receive design the serial channel does not use: a thread that has the
// GUI thread run one poll step after another (ask the port how many bytes wait, read them),
// blocking on each step and never sleeping, on a pseudo-terminal of its own.
//
// Run from the build folder: bench/serial_idle/bench_serial_idle

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "sim_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kIdleMs = 10000;
constexpr int kPollingMs = 3000;
// What an idle tool may cost, percent of one core.
constexpr double kIdleLimitPercent = 1.0;

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Percent of one core this process used while the event loop ran for `ms`.
double cpuPercentOver(int ms)
{
    QElapsedTimer wall;
    const double cpuBefore = processCpuSeconds();
    wall.start();
    runEventLoopFor(ms);
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    return 100.0 * cpuSeconds / (static_cast<double>(wall.elapsed()) / 1000.0);
}

void BM_IdleWindowBothChannels(benchmark::State &state)
{
    QTemporaryDir dir;
    qmx::ui::setMessageAnswerer([](const qmx::ui::MessageRequest &) { return QMessageBox::Ok; });
    qmx::testing::SimProcess sim({QStringLiteral("--serial")});
    const quint16 port = sim.port();
    const QString serialPath = sim.serialPath();
    if (port == 0 || serialPath.isEmpty()) {
        state.SkipWithError("qmx5-sim did not start");
        return;
    }
    qmx::TfrmMain window(dir.filePath(QStringLiteral("QMX5E.ini")));
    window.show();
    window.settings().tcp.Host = "127.0.0.1";
    window.settings().tcp.Port = port;
    window.settings().com.PortName = serialPath.toStdString();
    window.link()->SetTcpConnection(true);
    window.link()->OpenSerialPort();
    QElapsedTimer connecting;
    connecting.start();
    while (!window.link()->TcpConnected() && connecting.elapsed() < 10000)
        runEventLoopFor(50);
    if (!window.link()->TcpConnected() || !window.link()->ComOpen()) {
        state.SkipWithError("the channels did not open");
        return;
    }
    // The greeting's answers and the first paint are over before the span starts.
    runEventLoopFor(1000);

    double percent = 0;
    for (auto _ : state)
        percent = cpuPercentOver(kIdleMs);
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["limit_percent"] = kIdleLimitPercent;
    if (!window.link()->TcpConnected() || !window.link()->ComOpen())
        state.SkipWithError("a channel closed during the span");
    else if (percent > kIdleLimitPercent)
        state.SkipWithError("idle processor time above the limit");
    window.link()->CloseSerialPort();
    window.link()->closeConnection();
    qmx::ui::setMessageAnswerer({});
}
BENCHMARK(BM_IdleWindowBothChannels)->Iterations(1)->Unit(benchmark::kMillisecond);

// One poll step on the GUI thread: how many bytes wait, then read them.
class PollTarget : public QObject
{
public:
    explicit PollTarget(int fd) : m_fd(fd) {}
    void PollPort()
    {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0) {
            char buffer[256];
            [[maybe_unused]] const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        }
        ++steps;
    }
    long steps = 0;

private:
    int m_fd;
};

class PollingThread : public QThread
{
public:
    explicit PollingThread(PollTarget &target) : m_target(target) {}
    std::atomic<bool> stop{false};

protected:
    void run() override
    {
        while (!stop)
            QMetaObject::invokeMethod(&m_target, &PollTarget::PollPort,
                                      Qt::BlockingQueuedConnection);
    }

private:
    PollTarget &m_target;
};

void BM_PollingReceiveThread(benchmark::State &state)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    PollTarget target(slave);
    PollingThread thread(target);
    thread.start(QThread::IdlePriority);

    double percent = 0;
    for (auto _ : state)
        percent = cpuPercentOver(kPollingMs);
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["poll_steps_per_s"] = static_cast<double>(target.steps) * 1000.0 / kPollingMs;

    thread.stop = true;
    // The thread may be waiting for its step: keep running them until it has ended.
    while (!thread.wait(1))
        QCoreApplication::processEvents();
    ::close(slave);
    ::close(master);
}
BENCHMARK(BM_PollingReceiveThread)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
